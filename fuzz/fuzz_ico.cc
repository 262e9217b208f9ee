// Fuzz target: the IcoPicture reader and drawing.
#include "fuzz/fuzz_picture.h"
#include "picture/icon/ico_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tilvex::FuzzPicture<tilvex::IcoPicture>(data, size);
}
