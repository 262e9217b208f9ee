// The common body of the picture fuzz targets: load the bytes as one kind,
// and when they load, draw the picture at its own size (within a small
// canvas) and scaled, as the thumbnail and the cutting run do. Failures
// must come as tilvex::Error; anything else is a finding.
#ifndef TILVEX_FUZZ_FUZZ_PICTURE_H_
#define TILVEX_FUZZ_FUZZ_PICTURE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_limits.h"
#include "picture/error.h"
#include "picture/limits.h"
#include "picture/picture.h"
#include "picture/raster.h"

namespace tilvex {

template <typename Kind>
int FuzzPicture(const std::uint8_t* data, std::size_t size) {
  UseFuzzLimits();
  Kind picture;
  try {
    picture.LoadStream(ByteSpan(data, size));
  } catch (const Error&) {
    return 0;
  }
  // Some kinds decode only when drawn (a JPEG), so drawing may fail too,
  // but only with a message.
  try {
    Raster canvas;
    canvas.SetSize(std::clamp(picture.ImageWidth(), 1, 256),
                   std::clamp(picture.ImageHeight(), 1, 256));
    picture.DrawImage(canvas, Rect{0, 0, picture.ImageWidth(), picture.ImageHeight()});
    picture.DrawImage(canvas, Rect{-3, 5, 40, 20});
  } catch (const Error&) {
  }
  return 0;
}

}  // namespace tilvex

#endif  // TILVEX_FUZZ_FUZZ_PICTURE_H_
