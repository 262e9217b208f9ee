// The base of the picture kinds that decode to one image with an opacity
// per pixel (icons, PNG and WebP pictures): the file as read and its image,
// shared by copies, drawn over what lies beneath it.
#ifndef TILVEX_PICTURE_BLENDED_PICTURE_H_
#define TILVEX_PICTURE_BLENDED_PICTURE_H_

#include <memory>

#include "picture/blend.h"
#include "picture/picture.h"
#include "picture/raster.h"
#include "picture/shared_content_picture.h"

namespace tilvex {

struct BlendedContent {
  Bytes file;
  Raster image;  // 32 bits: blue, green, red, opacity
};

class BlendedPicture : public SharedContentPicture<BlendedContent> {
 public:
  void LoadStream(ByteSpan bytes) override {
    Raster image = Decode(bytes);
    SetContent(std::make_shared<const BlendedContent>(
        BlendedContent{Bytes(bytes.begin(), bytes.end()), std::move(image)}));
  }
  int ImageWidth() override { return content() ? content()->image.Width() : 0; }
  int ImageHeight() override { return content() ? content()->image.Height() : 0; }
  void DrawImage(Raster& canvas, const Rect& rect) override {
    if (content()) DrawBlended(canvas, rect, content()->image);
  }

  // The decoded image; null while blank.
  const Raster* Image() const { return content() ? &content()->image : nullptr; }

 protected:
  // The kind's decoder: the file's image, 32 bits with opacity.
  virtual Raster Decode(ByteSpan bytes) const = 0;
};

}  // namespace tilvex

#endif  // TILVEX_PICTURE_BLENDED_PICTURE_H_
