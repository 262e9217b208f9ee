// The PNG picture kind: a picture with an opacity per pixel, drawn over
// what lies beneath it as icons are (over white when cut).
#ifndef TILVEX_PICTURE_PNG_PNG_PICTURE_H_
#define TILVEX_PICTURE_PNG_PNG_PICTURE_H_

#include "picture/picture.h"
#include "picture/raster.h"
#include "picture/shared_content_picture.h"

namespace tilvex {

struct PngContent {
  Bytes file;
  Raster image;  // 32 bits, the fourth byte opacity
};

class PngPicture final : public SharedContentPicture<PngContent> {
 public:
  const char* KindName() const override { return "PngPicture"; }

  void LoadStream(ByteSpan bytes) override;
  int ImageWidth() override { return content() ? content()->image.Width() : 0; }
  int ImageHeight() override { return content() ? content()->image.Height() : 0; }
  void DrawImage(Raster& canvas, const Rect& rect) override;
};

// Registers the "png" row of the format table.
void RegisterPngFormat();

}  // namespace tilvex

#endif  // TILVEX_PICTURE_PNG_PNG_PICTURE_H_
