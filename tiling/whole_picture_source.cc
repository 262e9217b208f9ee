#include "picture/jpeg/jpeg_picture.h"
#include "picture/raster.h"
#include "tiling/tile_source.h"

namespace tilvex {

namespace {

class WholeRaster final : public TileSource {
 public:
  explicit WholeRaster(Raster raster) : raster_(std::move(raster)) {}
  int Width() const override { return raster_.Width(); }
  int Height() const override { return raster_.Height(); }
  RowBand Rows(int, int) override { return {&raster_, 0}; }

 private:
  Raster raster_;
};

// A BMP or JPEG picture already holds its pixels, which copy into the tiles
// exactly as a full-size screen raster drawn from them would; anything else
// is drawn once.
Raster SourceRaster(Picture& picture) {
  if (auto* raster = dynamic_cast<Raster*>(&picture); raster && !raster->TransparentDrawing()) {
    return *raster;
  }
  if (auto* jpeg = dynamic_cast<JpegPicture*>(&picture)) return jpeg->DecodedRaster();
  return MakeFullSizeRaster(picture);
}

}  // namespace

std::unique_ptr<TileSource> WholePictureSource(Picture& picture) {
  return std::make_unique<WholeRaster>(SourceRaster(picture));
}

}  // namespace tilvex
