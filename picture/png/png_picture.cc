#include "picture/png/png_picture.h"

#include <memory>

#include "picture/blend.h"
#include "picture/picture_formats.h"
#include "picture/png/png_decoder.h"

namespace tilvex {

void PngPicture::LoadStream(ByteSpan bytes) {
  Raster image = DecodePng(bytes);
  SetContent(std::make_shared<const PngContent>(
      PngContent{Bytes(bytes.begin(), bytes.end()), std::move(image)}));
}

void PngPicture::DrawImage(Raster& canvas, const Rect& rect) {
  if (content()) DrawBlended(canvas, rect, content()->image);
}

void RegisterPngFormat() {
  RegisterPictureFormat("png", "Portable Network Graphics",
                        [] { return std::make_unique<PngPicture>(); });
}

}  // namespace tilvex
