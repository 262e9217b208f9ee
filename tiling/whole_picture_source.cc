#include "picture/blended_picture.h"
#include "picture/jpeg/jpeg_picture.h"
#include "picture/raster.h"
#include "tiling/tile_source.h"

namespace tilvex {

namespace {

class WholeRaster final : public TileSource {
 public:
  WholeRaster(Raster raster, bool keeps_opacity)
      : raster_(std::move(raster)), keeps_opacity_(keeps_opacity) {}
  int Width() const override { return raster_.Width(); }
  int Height() const override { return raster_.Height(); }
  bool KeepsOpacity() const override { return keeps_opacity_; }
  RowBand Rows(int, int) override { return {&raster_, 0}; }

 private:
  Raster raster_;
  bool keeps_opacity_;
};

// Whether any pixel of a 32-bit image with opacity is less than opaque.
bool AnyTransparent(const Raster& image) {
  for (int y = 0; y < image.Height(); ++y) {
    const std::uint8_t* row = image.Row(y);
    for (int x = 0; x < image.Width(); ++x) {
      if (row[4 * x + 3] != 255) return true;
    }
  }
  return false;
}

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

std::unique_ptr<TileSource> WholePictureSource(Picture& picture, Opacity opacity) {
  // A picture of one image with an opacity per pixel (PNG, WebP, icons):
  // its image as it is.
  if (auto* blended = dynamic_cast<BlendedPicture*>(&picture);
      blended != nullptr && opacity == Opacity::kKept && blended->Image() != nullptr &&
      AnyTransparent(*blended->Image())) {
    return std::make_unique<WholeRaster>(*blended->Image(), true);
  }
  return std::make_unique<WholeRaster>(SourceRaster(picture), false);
}

}  // namespace tilvex
