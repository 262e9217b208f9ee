#include <gtest/gtest.h>

#include "gif/gif_image.h"
#include "picture/icon/ani_cursor.h"
#include "tests/picture/picture_fixtures.h"

namespace tilvex {
namespace {

constexpr Color kRed = MakeColor(255, 0, 0);
constexpr Color kBlue = MakeColor(0, 0, 255);

Bytes Frame(Color color) {
  testing::IconEntryLook look;
  look.width = look.height = 8;
  look.bits = 24;
  look.color = [color](int, int) { return color; };
  look.alpha = [](int x, int) -> std::uint8_t { return x < 4 ? 255 : 0; };
  return testing::IconFile({look}, 2);
}

TEST(GifFromCursorTest, TakesEveryStepWithItsRateAsDelay) {
  AniCursor cursor;
  // Rates in sixtieths of a second: 6 is 100 ms, 0 means 100 ms too, 7 is
  // 116 ms (rounded down), 4000 is 66,666 ms; a rate beyond what a GIF can
  // hold is held at 655,350 ms.
  cursor.LoadStream(
      testing::AniFile({Frame(kRed), Frame(kBlue)}, {6, 0, 7, 4000, 400000}, {0, 1, 1, 0, 1}));
  GifImage gif;
  int changes = 0;
  gif.change_observer = [&] { ++changes; };
  gif.CopyFrom(&cursor);

  EXPECT_EQ(changes, 1);
  ASSERT_EQ(gif.FrameCount(), 5);
  EXPECT_EQ(gif.screen_background, kSystemWindowColor);
  const std::uint32_t want_delays[] = {100, 100, 116, 66666, 655350};
  const Color want_colors[] = {kRed, kBlue, kBlue, kRed, kBlue};
  for (int i = 0; i < 5; ++i) {
    GifFrame& frame = gif.FrameAt(i);
    EXPECT_EQ(frame.delay_ms, want_delays[i]) << "frame " << i;
    ASSERT_NE(frame.frame_raster, nullptr);
    EXPECT_EQ(frame.frame_raster->PixelColor(1, 1), want_colors[i]) << "frame " << i;
    // Transparent cursor pixels show the window colour.
    EXPECT_EQ(frame.frame_raster->PixelColor(6, 1), ResolveColor(kSystemWindowColor))
        << "frame " << i;
  }
  EXPECT_EQ(gif.ImageWidth(), 8);
}

}  // namespace
}  // namespace tilvex
