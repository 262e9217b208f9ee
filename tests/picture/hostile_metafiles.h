// Metafiles made to hurt the player, each the smallest that showed one
// fault: values at the ends of the integer range, and small files that
// asked for unbounded time or memory. The tests play them; the benchmark
// bench/hostile_files_bench.sh writes them out and measures each.
#ifndef TILVEX_TESTS_PICTURE_HOSTILE_METAFILES_H_
#define TILVEX_TESTS_PICTURE_HOSTILE_METAFILES_H_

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

}  // namespace tilvex::testing

#endif  // TILVEX_TESTS_PICTURE_HOSTILE_METAFILES_H_
