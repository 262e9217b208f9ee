// What a viewer shows of an animated GIF, from two independent judges:
// ImageMagick's `-coalesce` of a file, and giflib's frames composed by the
// rules the browsers follow (frames at their places, clipped to the
// screen; transparent pixels leave what lies below; disposal 2 clears the
// frame's rectangle to transparent, 3 and 4 restore what it covered; pixels
// no frame drew are transparent).
#ifndef TILVEX_TESTS_GIF_VIEW_ORACLE_H_
#define TILVEX_TESTS_GIF_VIEW_ORACLE_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "picture/color.h"
#include "picture/picture.h"
#include "tests/gif/giflib_oracle.h"

namespace tilvex::testing {

// A shown pixel: 0 where transparent, else 0xFF000000 | 0x00BBGGRR.
using ViewPixel = std::uint32_t;
constexpr ViewPixel ViewOf(Color color) { return 0xFF000000u | color; }

struct ShownAnimation {
  int width = 0;
  int height = 0;
  std::vector<std::vector<ViewPixel>> frames;  // row by row, after each frame
};

// `convert FILE -coalesce` into PNG files under `work`, read back. Its exit
// status is not looked at, only the frames it writes.
ShownAnimation CoalesceWithImageMagick(const std::filesystem::path& gif,
                                       const std::filesystem::path& work);

// giflib's frames of a decoded file, composed on its logical screen.
ShownAnimation ComposeGiflibFrames(const OracleGif& gif);

// "frame k at x, y: have #rrggbbaa, want #rrggbbaa", or empty when the two
// agree; transparent pixels agree whatever colour they name.
std::string FirstShownDifference(const ShownAnimation& have, const ShownAnimation& want);

// A pixel as "#rrggbb", or "transparent".
std::string ShowPixel(ViewPixel pixel);

}  // namespace tilvex::testing

#endif  // TILVEX_TESTS_GIF_VIEW_ORACLE_H_
