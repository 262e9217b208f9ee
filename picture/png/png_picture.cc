#include "picture/png/png_picture.h"

#include <memory>

#include "picture/picture_formats.h"

namespace tilvex {

void RegisterPngFormat() {
  RegisterPictureFormat("png", "Portable Network Graphics",
                        [] { return std::make_unique<PngPicture>(); });
}

}  // namespace tilvex
