// Fuzz target: the JPEG kind's header reading, decoding and drawing.
#include "fuzz/fuzz_picture.h"
#include "picture/jpeg/jpeg_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tilvex::FuzzPicture<tilvex::JpegPicture>(data, size);
}
