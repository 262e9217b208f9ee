// Loads any byte string as a GIF and decodes every frame. Each input must
// end in a picture or in one of the reader's messages: no crash, no hang,
// no allocation beyond the decode limits.
#include <cstddef>
#include <cstdint>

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
  // once the frames decoded (8 bits per pixel) add up to what a cutting run
  // may hold, so that one input costs no more than such a run.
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
