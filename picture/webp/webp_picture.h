// The WebP picture kind over libwebp: lossy and lossless still pictures,
// and the first frame of an animated one, each with an opacity per pixel,
// drawn over what lies beneath them as icons are (over white when cut).
#ifndef TILVEX_PICTURE_WEBP_WEBP_PICTURE_H_
#define TILVEX_PICTURE_WEBP_WEBP_PICTURE_H_

#include "picture/blended_picture.h"

namespace tilvex {

// Decodes a WebP file (an animated one: its first frame as it shows on the
// animation's canvas) into a 32-bit raster whose fourth byte is the
// pixel's opacity. Fails with "WebP image is not valid", as cut short when
// the file is shorter than its RIFF header says or, for a picture larger
// than the decode limits, with "picture too large" before anything is
// allocated.
Raster DecodeWebp(ByteSpan bytes);

// The checks of DecodeWebp that the first bytes `head` of a file allow:
// what the file says it is, its length, and its size against the decode
// limits.
void CheckWebpHead(ByteSpan head, std::uint64_t file_size);

class WebpPicture final : public BlendedPicture {
 public:
  const char* KindName() const override { return "WebpPicture"; }
  void CheckHead(ByteSpan head, std::uint64_t file_size) override {
    CheckWebpHead(head, file_size);
  }

 protected:
  Raster Decode(ByteSpan bytes) const override { return DecodeWebp(bytes); }
};

// Registers the "webp" row of the format table.
void RegisterWebpFormat();

}  // namespace tilvex

#endif  // TILVEX_PICTURE_WEBP_WEBP_PICTURE_H_
