#include "app/window/preview_grid.h"

#include <cmath>
#include <cstdint>

#include "app/window/picture_view.h"
#include "app/window/raster_image.h"
#include "picture/picture.h"
#include "picture/raster.h"
#include "tiling/tile_geometry.h"

namespace tilvex {

std::vector<int> ScaledBorders(int tile_size, int tile_count, int picture_extent,
                               int drawn_extent) {
  std::vector<int> borders;
  if (tile_size <= 0 || picture_extent <= 0 || drawn_extent <= 0) return borders;
  for (int i = 1; i < tile_count; ++i) {
    const std::int64_t border = std::int64_t{i} * tile_size;
    if (border >= picture_extent) break;
    // A drawn pixel d shows picture pixel d * picture / drawn, rounded down
    // (nearest-pixel scaling); the first that shows `border` is this one.
    const std::int64_t drawn = (border * drawn_extent + picture_extent - 1) / picture_extent;
    if (drawn >= drawn_extent) break;
    if (borders.empty() || borders.back() != drawn) borders.push_back(static_cast<int>(drawn));
  }
  return borders;
}

void DrawGridLines(Raster& raster, const std::vector<int>& line_rows,
                   const std::vector<int>& line_columns, Color color) {
  if (!raster.HasPixels() || raster.BitsPerPixel() != 32) return;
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

QImage DrawPreview(Picture& picture, const TileGrid& grid, QSize view, double pixel_ratio,
                   Color color) {
  if (picture.IsBlank()) return QImage();
  const QSize fitted =
      FittedSize(picture.ImageWidth(), picture.ImageHeight(), view.width(), view.height(), true);
  // Drawn at the screen's own pixels: a picture drawn at the view's size and
  // then enlarged by the screen would turn one-pixel lines into lines of
  // alternating widths.
  const int width = static_cast<int>(std::lround(fitted.width() * pixel_ratio));
  const int height = static_cast<int>(std::lround(fitted.height() * pixel_ratio));
  Raster canvas;
  canvas.SetSize(width, height);
  picture.DrawImage(canvas, Rect{0, 0, width, height});
  // The lines go over the picture as drawn, not into the full-size picture
  // before it is shrunk, where most of them would fall between the pixels
  // that are kept.
  DrawGridLines(canvas, ScaledBorders(grid.tile_height, grid.rows, grid.picture_height, height),
                ScaledBorders(grid.tile_width, grid.columns, grid.picture_width, width), color);
  QImage image = RasterToImage(canvas);
  image.setDevicePixelRatio(pixel_ratio);
  return image;
}

}  // namespace tilvex
