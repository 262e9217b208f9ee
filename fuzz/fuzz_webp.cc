// Fuzz target: the WebP reader (still pictures and animations) and drawing.
#include "fuzz/fuzz_picture.h"
#include "picture/webp/webp_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tilvex::FuzzPicture<tilvex::WebpPicture>(data, size);
}
