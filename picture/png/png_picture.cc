/*
 * Adds the PNG kind to the process-wide table of picture formats.
 */
#include "picture/png/png_picture.h"

#include <memory>

#include "picture/picture_formats.h"

namespace tilvex {

void RegisterPngFormat() { RegisterPictureFormat<PngPicture>("png", "Portable Network Graphics"); }

}  // namespace tilvex
