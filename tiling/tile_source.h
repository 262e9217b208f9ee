// Where a run cuts its tiles from: the picture's rows, one band of rows at
// a time, so that a picture need not be held whole.
#ifndef TILVEX_TILING_TILE_SOURCE_H_
#define TILVEX_TILING_TILE_SOURCE_H_

#include <memory>
#include <string>

#include "picture/picture_formats.h"
#include "picture/raster.h"

namespace tilvex {

class Picture;

// Picture rows as a raster and the picture row its row 0 stands for.
struct RowBand {
  const Raster* raster = nullptr;
  int top = 0;
};

// How a source gives a picture's opacity: laid over white, as BMP and JPEG
// tiles show the picture, or kept, for PNG and WebP tiles.
enum class Opacity { kOverWhite, kKept };

class TileSource {
 public:
  virtual ~TileSource() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // The bands' pixels are blue, green, red and the pixel's opacity (0
  // transparent, 255 opaque, not premultiplied): the opacity was asked to
  // be kept and the picture has one. Otherwise the fourth byte carries
  // nothing and the pixels are as the picture shows over white.
  virtual bool KeepsOpacity() const { return false; }
  // A band that holds picture rows [top, top + count). Bands are asked for
  // from the top down, one call at a time; a band stays valid until the
  // call after the next, so the next band can be read while tiles are cut
  // from this one.
  virtual RowBand Rows(int top, int count) = 0;
};

// The whole picture as one raster: a BMP or JPEG picture's own pixels, a
// picture's own image with its opacity where that is kept, or anything else
// drawn once into a screen raster.
std::unique_ptr<TileSource> WholePictureSource(Picture& picture,
                                               Opacity opacity = Opacity::kOverWhite);

// Reads a JPEG, PNG or BMP file (by what FileFormat says it is) band by
// band, so that memory does not grow with the picture's height; the pixels
// are those of LoadPictureAsViewed with the same options. What is read in
// bands is held to the band limits (up to 65535 pixels each way), not the
// whole-picture one. Other files (compressed BMPs, interlaced PNGs,
// progressive JPEGs and photos to be turned too) are read whole.
std::unique_ptr<TileSource> StreamingFileSource(const std::string& path,
                                                const ViewOptions& options = {},
                                                Opacity opacity = Opacity::kOverWhite);

}  // namespace tilvex

#endif  // TILVEX_TILING_TILE_SOURCE_H_
