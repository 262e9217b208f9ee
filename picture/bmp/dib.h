// Device-independent bitmaps as icons and metafiles embed them: a BMP info
// header, its colour masks and colour table, and the pixel rows, without
// the 14-byte file header of a BMP file. They are decoded by the BMP
// reader; what is read here is only where the parts lie, which icons need to
// find the mask after the pixels.
#ifndef TILVEX_PICTURE_DIB_H_
#define TILVEX_PICTURE_DIB_H_

#include <cstddef>
#include <cstdint>

#include "picture/picture.h"
#include "picture/raster.h"

namespace tilvex {

// What the info header at the start of a DIB says of its layout.
struct DibLayout {
  int width = 0;
  int height = 0;  // as stored: negative for rows stored top row first
  int bits_per_pixel = 0;
  std::uint32_t compression = 0;
  std::size_t info_size = 0;    // the info header, with the colour masks that follow it
  std::size_t table_bytes = 0;  // the colour table after the info header
  std::size_t pixel_bytes = 0;  // the pixel rows, as the header gives them
  std::size_t HeaderBytes() const { return info_size + table_bytes; }
};

// Reads the layout of the DIB that starts `dib`; fails with
// "Bitmap image is not valid" when the header is cut short or makes no
// sense. The pixel size is not checked against the bytes present.
DibLayout ReadDibLayout(ByteSpan dib);

// Decodes the DIB whose header, masks and colour table are `header` and
// whose pixel rows are `pixels` (cut to what is present).
Raster DecodeDib(ByteSpan header, ByteSpan pixels);

}  // namespace tilvex

#endif  // TILVEX_PICTURE_DIB_H_
