// Icons (".ico") and cursors: a directory of images, each stored either as
// a device-independent bitmap followed by its AND mask or as a PNG stream.
// The picture is the largest image of the greatest colour depth; where it is
// transparent it lets the background it is drawn onto show through.
#ifndef TILVEX_PICTURE_ICO_PICTURE_H_
#define TILVEX_PICTURE_ICO_PICTURE_H_

#include <memory>

#include "picture/blended_picture.h"
#include "picture/picture.h"
#include "picture/raster.h"

namespace tilvex {

// Decodes the image an icon or cursor file shows (resource type 1 or 2):
// a 32-bit raster whose fourth byte is the pixel's opacity (0 transparent,
// 255 opaque), not premultiplied. Fails with "Icon image is not valid", as
// cut short for a file shorter than its directory or an image without all
// its rows and mask, or with "picture too large" for an image larger than
// the decode limits.
Raster DecodeIconFile(ByteSpan bytes);
// The checks of DecodeIconFile that the icon directory's header allows,
// from the head of a file of `file_size` bytes.
void CheckIconDirectory(ByteSpan head, std::uint64_t file_size);

class IcoPicture final : public BlendedPicture {
 public:
  const char* KindName() const override { return "Icon"; }
  bool KeepsTransparencyWhenViewed() const override { return true; }
  void CheckHead(ByteSpan head, std::uint64_t file_size) override {
    CheckIconDirectory(head, file_size);
  }

 protected:
  Raster Decode(ByteSpan bytes) const override { return DecodeIconFile(bytes); }
};

}  // namespace tilvex

#endif  // TILVEX_PICTURE_ICO_PICTURE_H_
