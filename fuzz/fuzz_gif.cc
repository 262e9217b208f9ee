// Loads any byte string as a GIF and decodes every frame, whole and band by
// band. Each input must end in a picture or in one of the reader's
// messages: no crash, no hang, no allocation beyond the decode limits, and
// the bands give the frame's rows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_limits.h"
#include "gif/frame_rendering.h"
#include "gif/gif_image.h"
#include "picture/error.h"
#include "picture/limits.h"
#include "picture/raster.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tilvex::UseFuzzLimits();
  tilvex::GifImage image;
  try {
    image.LoadStream(tilvex::ByteSpan(data, size));
  } catch (const tilvex::Error&) {
    return 0;
  }
  // A few bytes can declare many frames of the largest size; decoding stops
  // once the frames decoded (8 bits per pixel) add up to the budget of
  // frames held at once, so that one input costs bounded time.
  std::int64_t pixels = 0;
  for (int i = 0; i < image.FrameCount(); ++i) {
    tilvex::GifFrame& frame = image.FrameAt(i);
    const tilvex::FrameExtent extent = frame.shared_item->extent;
    pixels += std::int64_t{extent.width} * extent.height;
    if (i > 0 && pixels > tilvex::MaxHeldFrameBytes()) break;
    try {
      tilvex::FrameBitmap(frame);
    } catch (const tilvex::Error&) {
      continue;
    }
    // Band by band, as a cut into animated tiles reads the frame, the rows
    // are the same.
    const tilvex::Raster& whole = *frame.frame_raster;
    tilvex::FrameRowReader reader(frame);
    tilvex::Raster band;
    for (int top = 0; top < whole.Height(); top += 7) {
      const int bottom = std::min(whole.Height(), top + 7);
      reader.Read(top, bottom, band);
      for (int y = top; y < bottom; ++y) {
        if (std::memcmp(band.Row(y - top), whole.Row(y), whole.Stride()) != 0) __builtin_trap();
      }
    }
    if (i == 0) {
      // Draw the first frame, keyed, into a small canvas.
      tilvex::Raster canvas;
      canvas.SetSize(16, 16);
      image.DrawImage(canvas, tilvex::Rect{0, 0, 16, 16});
    }
    // Frames are held one at a time, so that the run's memory stays within
    // one frame's limit.
    frame.frame_raster.reset();
  }
  return 0;
}
