// Fuzz target: the metafile reader and player, Windows and enhanced
// metafiles alike (the kind is told by the content).
#include "fuzz/fuzz_picture.h"
#include "picture/metafile/metafile_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tilvex::FuzzPicture<tilvex::MetafilePicture>(data, size);
}
