// The PNG picture kind: a picture with an opacity per pixel, drawn over
// what lies beneath it as icons are (over white when cut).
#ifndef TILVEX_PICTURE_PNG_PNG_PICTURE_H_
#define TILVEX_PICTURE_PNG_PNG_PICTURE_H_

#include "picture/blended_picture.h"
#include "picture/png/png_decoder.h"

namespace tilvex {

class PngPicture final : public BlendedPicture {
 public:
  const char* KindName() const override { return "PngPicture"; }
  void CheckHead(ByteSpan head, std::uint64_t) override { CheckPngHead(head); }

 protected:
  Raster Decode(ByteSpan bytes) const override { return DecodePng(bytes); }
};

// Registers the "png" row of the format table.
void RegisterPngFormat();

}  // namespace tilvex

#endif  // TILVEX_PICTURE_PNG_PNG_PICTURE_H_
