// The WebP picture kind over libwebp: lossy and lossless still pictures,
// and the first frame of an animated one, each with an opacity per pixel,
// drawn over what lies beneath them as icons are (over white when cut).
#ifndef TILVEX_PICTURE_WEBP_WEBP_PICTURE_H_
#define TILVEX_PICTURE_WEBP_WEBP_PICTURE_H_

#include "picture/picture.h"
#include "picture/raster.h"
#include "picture/shared_content_picture.h"

namespace tilvex {

inline constexpr char kInvalidWebpMessage[] = "WebP image is not valid";

// Decodes a WebP file (an animated one: its first frame as it shows on the
// animation's canvas) into a 32-bit raster whose fourth byte is the
// pixel's opacity. Fails with "WebP image is not valid" or, for a picture
// larger than the decode limits, the out-of-memory message before anything
// is allocated.
Raster DecodeWebp(ByteSpan bytes);

struct WebpContent {
  Bytes file;
  Raster image;  // 32 bits, the fourth byte opacity
};

class WebpPicture final : public SharedContentPicture<WebpContent> {
 public:
  const char* KindName() const override { return "WebpPicture"; }

  void LoadStream(ByteSpan bytes) override;
  int ImageWidth() override { return content() ? content()->image.Width() : 0; }
  int ImageHeight() override { return content() ? content()->image.Height() : 0; }
  void DrawImage(Raster& canvas, const Rect& rect) override;
};

// Registers the "webp" row of the format table.
void RegisterWebpFormat();

}  // namespace tilvex

#endif  // TILVEX_PICTURE_WEBP_WEBP_PICTURE_H_
