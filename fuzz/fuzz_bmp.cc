// Fuzz target: the BMP reader and drawing.
#include "fuzz/fuzz_picture.h"
#include "picture/raster.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tilvex::FuzzPicture<tilvex::Raster>(data, size);
}
