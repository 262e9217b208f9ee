// Animated GIF tiles: every tile of a GIF picture also as an animated GIF
// that shows the tile's rectangle of every source frame, with the source
// frames' delays and transparent colours and the source's image-wide data.
#ifndef TILVEX_TILING_GIF_TILES_H_
#define TILVEX_TILING_GIF_TILES_H_

#include <memory>
#include <string>
#include <vector>

#include "picture/geometry.h"
#include "picture/raster.h"

namespace tilvex {

class GifImage;
class JpegPicture;

// The source GIF of a run, read and rendered once: every frame's raster,
// delay and transparent colour, and the data each tile GIF carries for the
// whole image. Tiles are then made from it on any number of threads.
class GifTileSource {
 public:
  // Reads the GIF file and renders all its frames.
  explicit GifTileSource(const std::string& path);
  ~GifTileSource();
  GifTileSource(const GifTileSource&) = delete;
  GifTileSource& operator=(const GifTileSource&) = delete;

  int FrameCount() const { return static_cast<int>(frames_.size()); }

  // Builds and saves the tile GIF of `tile_rect`. `tile` is the tile's
  // raster, sized to the cropped tile; it ends up holding the last frame's
  // tile, which `jpeg_writer` (when given) saves to `jpg_path`. A source
  // without frames leaves `tile` as it is and fails with the writer's
  // message.
  void WriteTile(const Rect& tile_rect, Raster& tile, JpegPicture* jpeg_writer,
                 const std::string& jpg_path, const std::string& gif_path) const;

 private:
  struct Frame {
    Raster raster;  // shares the rendered pixels
    std::uint32_t delay_ms;
    std::uint32_t transparent_key;
  };
  std::unique_ptr<GifImage> image_wide_;  // the source's image-wide data, no frames
  std::vector<Frame> frames_;
};

}  // namespace tilvex

#endif  // TILVEX_TILING_GIF_TILES_H_
