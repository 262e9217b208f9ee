// Fuzz target: the PNG reader, whole (the picture kind and its drawing) and
// row by row in bands (as tilvex-cut reads a PNG).
#include <vector>

#include "fuzz/fuzz_picture.h"
#include "picture/png/png_decoder.h"
#include "picture/png/png_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tilvex::FuzzPicture<tilvex::PngPicture>(data, size);
  try {
    tilvex::PngRowReader reader(tilvex::ByteSpan(data, size));
    if (reader.Interlaced()) return 0;
    std::vector<std::uint8_t> band(4 * static_cast<std::size_t>(reader.Width()) * 7);
    std::vector<std::uint8_t*> rows(7);
    for (int top = 0; top < reader.Height(); top += 7) {
      const int count = std::min(7, reader.Height() - top);
      for (int i = 0; i < count; ++i) rows[i] = band.data() + 4 * std::size_t(reader.Width()) * i;
      reader.ReadRows(rows.data(), count);
    }
  } catch (const tilvex::Error&) {
  }
  return 0;
}
