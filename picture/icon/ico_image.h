// The images of an icon directory: probing an entry's kind, size and colour
// depth, and decoding it into a 32-bit raster with opacity.
#ifndef TILVEX_PICTURE_ICO_IMAGE_H_
#define TILVEX_PICTURE_ICO_IMAGE_H_

#include "picture/picture.h"
#include "picture/raster.h"

namespace tilvex {

struct IconEntryInfo {
  ByteSpan data;  // the entry's bytes, as the directory places them
  bool png = false;
  int width = 0;
  int height = 0;
  int depth = 0;  // bits per pixel
};

// Reads the header of one directory entry's image; fails with
// "Icon image is not valid" when it is neither a usable bitmap nor a PNG.
IconEntryInfo ProbeIconEntry(ByteSpan data);

// Decodes a probed entry into 32 bits per pixel, the fourth byte opacity.
Raster DecodeIconEntry(const IconEntryInfo& entry);

}  // namespace tilvex

#endif  // TILVEX_PICTURE_ICO_IMAGE_H_
