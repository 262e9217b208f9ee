// Composing frames on the logical screen: small animations drawn as rows of
// letters, one letter a colour ('a' to 'd', palette entries 0 to 3) and '.'
// a transparent pixel, with the screen each frame leaves.
#include "gif/frame_composition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "tests/gif/gif_fixture.h"

namespace tilvex {
namespace {

using testing::GifFile;
using testing::LiteralImageData;

// The four colours differ, so a composed pixel's colour leads back to a single letter.
const std::vector<std::uint32_t> kColors = {MakeColor(200, 0, 0), MakeColor(0, 200, 0),
                                            MakeColor(0, 0, 200), MakeColor(90, 90, 90)};

// One frame: its place, its rows ('.' is index 3, which every frame draws
// transparent) and its disposal.
struct Frame {
  int left, top;
  std::vector<std::string> rows;
  // Cases that leave this out write 0, which keeps the frame in place: the full first frames still
  // show under the next one.
  int disposal = 0;
};

// Turns letters into palette indices row by row. The width comes from the first row and the height
// from the number of rows, so a frame needs at least one row, and rows of equal length.
Bytes MakeGif(int width, int height, const std::vector<Frame>& frames) {
  GifFile file(width, height, kColors);
  for (const Frame& frame : frames) {
    std::vector<int> pixels;
    for (const std::string& row : frame.rows) {
      // '.' becomes 3 and a letter its distance from 'a', so "b.c." gives 1, 3, 2, 3.
      for (char c : row) pixels.push_back(c == '.' ? 3 : c - 'a');
    }
    // A graphic control block applies to the image after it, so it is written first; naming index
    // 3 there is what makes '.' transparent.
    file.GraphicControl(10, 3, frame.disposal)
        .Image(frame.left, frame.top, static_cast<int>(frame.rows[0].size()),
               static_cast<int>(frame.rows.size()), LiteralImageData(2, pixels));
  }
  return file.Trailer().bytes();
}

// The screen after every frame, as rows of letters.
std::vector<std::vector<std::string>> ComposedScreens(const Bytes& gif) {
  GifImage image;
  image.LoadStream(gif);
  const GifComposition composition(image, image.FrameCount());
  // The area covers the composition's own size, which can differ from the file's: a 2 x 1 screen
  // whose first frame is 3 x 2 gives rows of 3 letters.
  AreaComposer composer(composition, Rect{0, 0, composition.Width(), composition.Height()});
  std::vector<std::vector<std::string>> screens;
  // Each screen is read right after its Advance, before the frame is disposed of, so a disposal
  // first shows in the next screen: a cleared "bb" is still there in "abba" and gone in "a..a".
  while (composer.FramesComposed() < composition.FrameCount()) {
    composer.Advance();
    std::vector<std::string>& rows = screens.emplace_back();
    for (int y = 0; y < composer.Height(); ++y) {
      std::string& row = rows.emplace_back();
      for (int x = 0; x < composer.Width(); ++x) {
        const ScreenPixel pixel = composer.Row(y)[x];
        char c = '.';
        for (std::size_t i = 0; i < kColors.size(); ++i) {
          if (IsOpaque(pixel) && ColorOf(pixel) == kColors[i]) c = static_cast<char>('a' + i);
        }
        // An opaque pixel of no known colour must not pass for a transparent one, so it gets a
        // character no case expects.
        if (IsOpaque(pixel) && c == '.') c = '?';
        row += c;
      }
    }
  }
  return screens;
}

std::string Show(const std::vector<std::vector<std::string>>& screens) {
  std::string text;
  for (const auto& screen : screens) {
    text += "\n";
    for (const std::string& row : screen) text += "  " + row + "\n";
  }
  return text;
}

// Consecutive restores each go back to the screen before their own frame: "aaaa" becomes "bbba",
// is put back, becomes "acca", is put back and ends as "aaab". A first frame larger than the
// screen is drawn at 0, 0 whatever its place says, and a later frame wholly outside the screen
// still adds a screen, the same as the one before.
TEST(FrameCompositionTest, FramesComposeAsBrowsersShowThem) {
  const std::vector<std::string> full = {"aaaa", "aaaa"};
  struct Case {
    const char* name;
    int width, height;
    std::vector<Frame> frames;
    std::vector<std::vector<std::string>> want;
  };
  // clang-format off
  const Case cases[] = {
      {"pixels no frame drew are transparent", 4, 2,
       {{1, 0, {"ab"}}},
       {{".ab.", "...."}}},
      {"transparent pixels leave what lies below", 4, 2,
       {{0, 0, full}, {0, 1, {"b.c."}}},
       {full, {"aaaa", "baca"}}},
      {"keep leaves the frame", 4, 2,
       {{0, 0, full, 1}, {1, 1, {"bb"}, 1}, {0, 0, {"c"}}},
       {full, {"aaaa", "abba"}, {"caaa", "abba"}}},
      {"clear makes the frame's rectangle transparent", 4, 2,
       {{0, 0, full}, {1, 0, {"bb"}, 2}, {0, 1, {"c"}}},
       {full, {"abba", "aaaa"}, {"a..a", "caaa"}}},
      {"clearing a frame with transparent pixels clears them too", 4, 2,
       {{0, 0, full}, {0, 0, {"b.", ".b"}, 2}, {3, 1, {"c"}}},
       {full, {"baaa", "abaa"}, {"..aa", "..ac"}}},
      {"restore puts back what the frame covered", 4, 2,
       {{0, 0, full}, {1, 0, {"bb"}, 3}, {3, 1, {"c"}}},
       {full, {"abba", "aaaa"}, {"aaaa", "aaac"}}},
      {"restore on consecutive frames", 4, 1,
       {{0, 0, {"aaaa"}}, {0, 0, {"bbb"}, 3}, {1, 0, {"cc"}, 3}, {3, 0, {"b"}}},
       {{"aaaa"}, {"bbba"}, {"acca"}, {"aaab"}}},
      {"restore after the first frame leaves it transparent", 3, 1,
       {{0, 0, {"abc"}, 3}, {1, 0, {"c"}}},
       {{"abc"}, {".c."}}},
      {"disposal 4 restores as 3 does", 3, 1,
       {{0, 0, {"aaa"}}, {0, 0, {"bb"}, 4}, {2, 0, {"c"}}},
       {{"aaa"}, {"bba"}, {"aac"}}},
      {"disposal 5 to 7 keep", 3, 1,
       {{0, 0, {"aaa"}}, {0, 0, {"bb"}, 6}, {2, 0, {"c"}}},
       {{"aaa"}, {"bba"}, {"bbc"}}},
      {"frames are clipped to the screen", 3, 2,
       {{2, 1, {"bcd", "bcd"}}, {7, 7, {"c"}, 2}},
       {{"...", "..b"}, {"...", "..b"}}},
      {"a first frame larger than the screen sets its size, at 0, 0", 2, 1,
       {{5, 5, {"abc", "bca"}}, {1, 1, {"a"}}},
       {{"abc", "bca"}, {"abc", "baa"}}},
      {"a screen of no size takes the first frame's", 0, 0,
       {{3, 0, {"ab"}}, {1, 0, {"c"}}},
       {{"ab"}, {"ac"}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    const auto have = ComposedScreens(MakeGif(c.width, c.height, c.frames));
    EXPECT_EQ(have, c.want) << c.name << "\nhave:" << Show(have) << "want:" << Show(c.want);
  }
}

// A first frame may have transparent pixels, as nothing lies below it, while those of a later
// frame would let the earlier one through. A later frame past the edge still covers the screen,
// but a first frame of 4 x 2 widens the 3 x 2 screen, which the next 3 x 2 frame then fails to
// cover.
TEST(FrameCompositionTest, WholeScreenFramesAreTheFramesOwnRasters) {
  const std::vector<std::string> full = {"aab", "bca"};
  struct Case {
    const char* name;
    std::vector<Frame> frames;
    bool want;
  };
  const Case cases[] = {
      {"every frame covers the screen", {{0, 0, full}, {0, 0, {"ccc", "bbb"}}}, true},
      {"the first frame has transparent pixels", {{0, 0, {"a.b", "..."}}, {0, 0, full}}, true},
      {"a later frame has transparent pixels", {{0, 0, full}, {0, 0, {"a.b", "abc"}}}, false},
      {"a later frame is placed off the corner", {{0, 0, full}, {1, 0, {"ab", "bc"}}}, false},
      {"a later frame is smaller", {{0, 0, full}, {0, 0, {"ab", "bc"}}}, false},
      {"the first frame is smaller", {{0, 0, {"ab"}}, {0, 0, full}}, false},
      {"the first frame is larger than the screen",
       {{0, 0, {"aabb", "bcaa"}}, {0, 0, full}},
       false},
      {"a later frame reaches past the screen",
       {{0, 0, full}, {0, 0, {"aaaa", "bbbb", "cccc"}}},
       true},
  };
  for (const Case& c : cases) {
    GifImage image;
    image.LoadStream(MakeGif(3, 2, c.frames));
    EXPECT_EQ(GifComposition(image, image.FrameCount()).FramesAreWholeScreens(), c.want) << c.name;
  }
}

}  // namespace
}  // namespace tilvex
