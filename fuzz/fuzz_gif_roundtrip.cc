// Fuzz target: a GIF that reads is saved and read again, and the second
// reading must give the same frames. Saving must succeed or fail with a
// message; it never crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_limits.h"
#include "gif/gif_image.h"
#include "picture/error.h"
#include "picture/limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tilvex::UseFuzzLimits();
  tilvex::GifImage image;
  try {
    image.LoadStream(tilvex::ByteSpan(data, size));
  } catch (const tilvex::Error&) {
    return 0;
  }
  // Saving recomputes the logical size, which decodes every frame: keep the
  // total within the budget of frames held at once (8-bit frames).
  if (tilvex::TotalFramePixels(image) > tilvex::MaxHeldFrameBytes()) return 0;
  tilvex::Bytes saved;
  try {
    image.SaveStream(saved);
  } catch (const tilvex::Error&) {
    return 0;
  }
  // A frame of width or height 0 takes the logical screen's, which saving
  // recomputes from the frames; such a frame may read back larger (beyond
  // the small limits here). Every other file must read back as it was.
  bool degenerate = false;
  for (int i = 0; i < image.FrameCount(); ++i) {
    const tilvex::FrameExtent extent = image.FrameAt(i).shared_item->extent;
    degenerate = degenerate || extent.width == 0 || extent.height == 0;
  }
  tilvex::GifImage again;
  try {
    again.LoadStream(saved);
  } catch (const tilvex::Error&) {
    if (degenerate) return 0;
    std::abort();
  }
  if (degenerate) return 0;
  if (again.FrameCount() != image.FrameCount()) std::abort();
  for (int i = 0; i < image.FrameCount(); ++i) {
    const auto& a = image.FrameAt(i).shared_item;
    const auto& b = again.FrameAt(i).shared_item;
    if (a->encoded_data != b->encoded_data || !(a->extent == b->extent)) std::abort();
  }
  return 0;
}
