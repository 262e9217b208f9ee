// The grid that the preview draws over the picture: its colours, where its
// lines lie on the picture as drawn, and how they are drawn.
#ifndef TILVEX_APP_WINDOW_PREVIEW_GRID_H_
#define TILVEX_APP_WINDOW_PREVIEW_GRID_H_

#include <QImage>
#include <QSize>
#include <array>
#include <vector>

#include "picture/color.h"

namespace tilvex {

class Picture;
class Raster;
struct TileGrid;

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

// Where the borders between tiles of `tile_size` picture pixels fall once a
// picture `picture_extent` pixels long is drawn `drawn_extent` pixels long:
// each on the first drawn pixel that shows the following tile, in order.
// Borders closer than a pixel land on the same place and come once.
std::vector<int> ScaledBorders(int tile_size, int tile_count, int picture_extent, int drawn_extent);

// Draws one-pixel lines across a 32-bit raster: horizontal ones at the rows
// `line_rows`, vertical ones at the columns `line_columns`.
void DrawGridLines(Raster& raster, const std::vector<int>& line_rows,
                   const std::vector<int>& line_columns, Color color);

// The picture drawn to fit a view of `view` (device-independent pixels) on
// a screen of `pixel_ratio` device pixels to one, with the borders of `grid`
// drawn over it one device pixel wide, so every border shows whatever the
// scale. A null image for a blank picture.
QImage DrawPreview(Picture& picture, const TileGrid& grid, QSize view, double pixel_ratio,
                   Color color);

}  // namespace tilvex

#endif  // TILVEX_APP_WINDOW_PREVIEW_GRID_H_
