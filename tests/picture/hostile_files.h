// Files made to hurt the readers, each the smallest that showed one fault:
// values at the ends of the integer range, and small files that asked for
// unbounded time or memory. The tests read them; the benchmark
// bench/hostile_files_bench.sh writes them out and measures each.
#ifndef TILVEX_TESTS_PICTURE_HOSTILE_FILES_H_
#define TILVEX_TESTS_PICTURE_HOSTILE_FILES_H_

#include <cstdint>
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

// A JPEG file with its first scan copied `copies` times more right after
// it: every copy is another pass over the picture, and decodes cleanly.
Bytes WithFirstScanRepeated(const Bytes& jpeg, int copies);

// A grey PNG of 40 x 32 pixels, pixel (x, y) of value (7x + 3y) mod 256,
// whose compressed data runs on after the last row for `megabytes` MiB of
// zeros (about 1 KiB of file each) before the stream ends, as valid data.
inline constexpr int kTrailingPngWidth = 40;
inline constexpr int kTrailingPngHeight = 32;
Bytes PngWithTrailingData(int megabytes);

// An animated WebP of one frame, `width` x `height` pixels of the opaque
// `color` at (x, y) (both even) on a canvas of the given size, assembled by
// hand so that any canvas the container can declare can be written.
Bytes WebpAnimationOnCanvas(std::uint32_t canvas_width, std::uint32_t canvas_height, int x, int y,
                            int width, int height, Color color);

}  // namespace tilvex::testing

#endif  // TILVEX_TESTS_PICTURE_HOSTILE_FILES_H_
