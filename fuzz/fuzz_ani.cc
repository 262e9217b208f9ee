// Fuzz target: the AniCursor reader and drawing.
#include "fuzz/fuzz_picture.h"
#include "picture/icon/ani_cursor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tilvex::FuzzPicture<tilvex::AniCursor>(data, size);
}
