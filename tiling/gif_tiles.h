// Animated GIF tiles: every tile of a GIF picture also as an animated GIF
// that shows the tile's rectangle of the animation as a viewer composes it,
// frame by frame with the source frames' delays, and the source's
// image-wide data.
#ifndef TILVEX_TILING_GIF_TILES_H_
#define TILVEX_TILING_GIF_TILES_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture/color.h"
#include "picture/geometry.h"
#include "picture/picture.h"
#include "picture/raster.h"

namespace tilvex {

class GifComposition;
class GifImage;
class StopRequest;

// The source GIF of a run, read and rendered once: every frame's raster,
// place, delay, transparency and disposal, and the data each tile GIF
// carries for the whole image. Tiles are then made from it on any number of
// threads.
class GifTileSource {
 public:
  // Reads the GIF file and renders all its frames; a stop request ends the
  // rendering early, leaving a source that must not be used.
  explicit GifTileSource(const std::string& path, const StopRequest* stop = nullptr);
  ~GifTileSource();
  GifTileSource(const GifTileSource&) = delete;
  GifTileSource& operator=(const GifTileSource&) = delete;

  int FrameCount() const { return static_cast<int>(frames_.size()); }

  // The fewest bytes the tile GIFs of `tile_count` tiles can take: every
  // frame a tile cannot merge into the one before (see WriteChangedParts)
  // costs at least a control extension, a descriptor and one pixel.
  std::uint64_t FewestTileBytes(int tile_count) const;

  // Makes the tile GIF of `tile_rect` (on the logical screen) into `file`
  // (emptied first). `tile` is the tile's raster, sized to the cropped
  // tile; it ends up holding the tile of the last frame as composed, white
  // where that is transparent. A source without frames leaves `tile` as it
  // is and fails with the writer's message. A stop request ends the work
  // between frames, leaving `file` unfinished.
  void MakeTile(const Rect& tile_rect, Raster& tile, Bytes& file,
                const StopRequest* stop = nullptr) const;

 private:
  struct Frame {
    std::uint32_t delay_ms;
    Color transparent_key;
  };
  // Where every frame covers the screen and only the first has transparent
  // pixels, each tile frame is the frame's own tile, whole, as the tiles
  // were always made; otherwise tile frames carry what changed.
  void WriteWholeFrames(const Rect& tile_rect, Raster& tile, GifImage& gif, Bytes& file,
                        const StopRequest* stop) const;
  // Writes the tile GIF of changed parts into `file`.
  void WriteChangedParts(const Rect& tile_rect, Raster& tile, GifImage& gif, Bytes& file,
                         const StopRequest* stop) const;

  // The source, read and rendered, which the composition reads and tile
  // GIFs take their image-wide data from.
  std::unique_ptr<GifImage> source_;
  std::unique_ptr<GifComposition> composition_;
  bool whole_frames_ = true;
  std::vector<Frame> frames_;
};

}  // namespace tilvex

#endif  // TILVEX_TILING_GIF_TILES_H_
