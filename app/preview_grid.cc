/*
 * Works out where lines fall along one side of a picture and paints such lines into its pixels;
 * the two functions share no state, only the lists of positions.
 */
#include "app/preview_grid.h"

#include <cstdint>

#include "picture/error.h"
#include "picture/raster.h"

namespace tilvex {

std::vector<int> GridLinePositions(int extent, int size) {
  if (size == 0) Fail("Division by zero");
  const std::int64_t quotient = extent / size;
  // An extent of 100 with size 32 gives quotient 3 and count 4: lines fall at 32, 64 and 96, and
  // the fourth, 128, stops the loop.
  const std::int64_t count = quotient * size < extent ? quotient + 1 : quotient;
  std::vector<int> positions;
  // Lines at or beyond the edge do not show, nor do those of a negative
  // size, which lie above or left of the picture.
  for (std::int64_t i = 1; i <= count; ++i) {
    const std::int64_t position = i * size;
    if (position >= extent) break;
    if (position >= 0) positions.push_back(static_cast<int>(position));
  }
  return positions;
}

void DrawGridLines(Raster& raster, const std::vector<int>& line_rows,
                   const std::vector<int>& line_columns, Color color) {
  if (!raster.HasPixels() || raster.BitsPerPixel() != 32) return;
  // The bytes of a 32-bit pixel lie in the order blue, green, red, with a fourth byte set to 0.
  const std::uint8_t quad[4] = {BlueOf(color), GreenOf(color), RedOf(color), 0};
  const int width = raster.Width();
  const int height = raster.Height();
  for (int y : line_rows) {
    if (y < 0 || y >= height) continue;
    std::uint8_t* row = raster.MutableRow(y);
    for (int x = 0; x < width; ++x) {
      for (int k = 0; k < 4; ++k) row[4 * x + k] = quad[k];
    }
  }
  if (line_columns.empty()) return;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = raster.MutableRow(y);
    for (int x : line_columns) {
      if (x < 0 || x >= width) continue;
      for (int k = 0; k < 4; ++k) row[4 * x + k] = quad[k];
    }
  }
}

}  // namespace tilvex
