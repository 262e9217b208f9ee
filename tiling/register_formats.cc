/*
 * Runs the format registrations in one fixed order, at most once to completion.
 */
#include "tiling/register_formats.h"

#include <mutex>

#include "gif/gif_image.h"
#include "picture/icon/ani_cursor.h"
#include "picture/jpeg/jpeg_picture.h"
#include "picture/picture_formats.h"
#include "picture/png/png_picture.h"
#include "picture/webp/webp_picture.h"

namespace tilvex {

void RegisterAllPictureFormats() {
  static std::once_flag once;
  // Concurrent callers wait here until the running registration ends; if it throws, another call
  // runs it again.
  std::call_once(once, [] {
    PictureFormats::Instance();  // the built-in rows come first
    RegisterJpegFormats();
    RegisterGifFormat();
    RegisterAniFormat();
    RegisterPngFormat();
    RegisterWebpFormat();
  });
}

}  // namespace tilvex
