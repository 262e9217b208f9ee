// Files made to hurt the readers, each the smallest that showed one fault:
// values at the ends of the integer range, and small files that asked for
// unbounded time or memory. The tests read them; the benchmark
// bench/hostile_files_bench.sh writes them out and measures each.
#ifndef TILVEX_TESTS_PICTURE_HOSTILE_FILES_H_
#define TILVEX_TESTS_PICTURE_HOSTILE_FILES_H_

#include <string>
#include <vector>

#include "picture/color.h"
#include "picture/picture.h"

namespace tilvex::testing {

struct PixelProbe {
  int x, y;
  Color want;
};

struct HostileMetafile {
  std::string name;       // the fault it showed
  std::string extension;  // "wmf" or "emf"
  Bytes bytes;
  // Pixels of the picture drawn at its own size over kHostileBackground.
  std::vector<PixelProbe> probes;
};

inline constexpr Color kHostileBackground = MakeColor(10, 20, 30);

std::vector<HostileMetafile> HostileMetafiles();

// A JPEG file with its last scan copied `copies` times more before the
// end-of-image marker: every copy is another pass over the picture.
Bytes WithLastScanRepeated(const Bytes& jpeg, int copies);

}  // namespace tilvex::testing

#endif  // TILVEX_TESTS_PICTURE_HOSTILE_FILES_H_
