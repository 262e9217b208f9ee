// The grid that the preview draws over the picture: its colours, where its
// lines lie and how they are drawn into a raster.
#ifndef TILVEX_APP_PREVIEW_GRID_H_
#define TILVEX_APP_PREVIEW_GRID_H_

#include <array>
#include <vector>

#include "picture/color.h"

namespace tilvex {

class Raster;

// The colours offered for the grid, in list order; the first is selected at
// start.
inline constexpr std::array<Color, 20> kGridColors = {
    MakeColor(0, 0, 0),       MakeColor(128, 0, 0),     MakeColor(0, 128, 0),
    MakeColor(128, 128, 0),   MakeColor(0, 0, 128),     MakeColor(128, 0, 128),
    MakeColor(0, 128, 128),   MakeColor(128, 128, 128), MakeColor(192, 192, 192),
    MakeColor(255, 0, 0),     MakeColor(0, 255, 0),     MakeColor(255, 255, 0),
    MakeColor(0, 0, 255),     MakeColor(255, 0, 255),   MakeColor(0, 255, 255),
    MakeColor(255, 255, 255), MakeColor(192, 220, 192), MakeColor(166, 202, 240),
    MakeColor(255, 251, 240), MakeColor(160, 160, 164)};

// The positions inside 0..extent-1 of the grid lines for tiles of `size`
// pixels: lines i * size for i = 1 up to the number of tiles (extent divided
// by size, truncated, plus one when tiles remain), which puts each line on
// the first pixel of the following tile. A negative size gives no line.
// Fails with "Division by zero" for a size of 0.
std::vector<int> GridLinePositions(int extent, int size);

// Draws one-pixel lines across a 32-bit raster: horizontal ones at the rows
// `line_rows`, vertical ones at the columns `line_columns`.
void DrawGridLines(Raster& raster, const std::vector<int>& line_rows,
                   const std::vector<int>& line_columns, Color color);

}  // namespace tilvex

#endif  // TILVEX_APP_PREVIEW_GRID_H_
