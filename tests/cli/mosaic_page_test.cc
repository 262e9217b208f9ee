// The mosaic page as a browser shows it: the picture whole, its tiles in
// place with no gap and no wrapped row, in a narrow window and a wide one.
#include <gtest/gtest.h>

#include <string>

#include "picture/raster.h"
#include "tests/test_support.h"

namespace tilvex {
namespace {

using testing::TempDir;

// The page body's margin, which browsers give a page without a style of
// its own for it.
constexpr int kMargin = 8;

// A screenshot of `page` in headless Chromium, `width` x `height` pixels,
// at one device pixel per CSS pixel and without scroll bars.
Raster Screenshot(const TempDir& dir, const std::string& page, int width, int height) {
  const std::string shot = dir.File("shot.png");
  const std::string command =
      "timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-background-networking "
      "--no-first-run --hide-scrollbars --force-device-scale-factor=1 --user-data-dir='" +
      dir.File("profile") + "' --screenshot='" + shot + "' --window-size=" + std::to_string(width) +
      "," + std::to_string(height) + " 'file://" + page + "' >/dev/null 2>&1";
  EXPECT_EQ(testing::RunCommand(command), 0) << command;
  return testing::ReadPng(shot);
}

// The part of `shot` from (left, top) on, as wide and high as `picture` or
// as the shot allows.
Raster Part(const Raster& shot, int left, int top, const Raster& picture) {
  Raster part;
  const int width = std::min(picture.Width(), shot.Width() - left);
  const int height = std::min(picture.Height(), shot.Height() - top);
  part.SetSize(width, height);
  CopyRectangle(part, Rect{0, 0, width, height}, shot, Rect{left, top, left + width, top + height});
  return part;
}

// Rows 25 pixels high and a last row of one pixel, columns 40 wide and a
// last one of 20: in a window narrower than the picture the rows stay
// whole (the page scrolls), and in a wide one the picture shows exactly
// as it is, pixel for pixel.
TEST(MosaicPageTest, ThePictureHoldsTogetherAtAnyWindowWidth) {
  if (!testing::HaveProgram("chromium")) GTEST_SKIP() << "chromium is not installed";
  TempDir dir;
  Raster picture = testing::PhotoLikeRaster(500, 201, 7);
  picture.SaveFile(dir.File("p.bmp"));
  ASSERT_EQ(testing::RunCommand(std::string(TILVEX_CUT_PATH) + " -q --no-jpg -H 25 -W 40 -o '" +
                                dir.File("out") + "' '" + dir.File("p.bmp") + "'"),
            0);
  for (int width : {300, 1920}) {
    const Raster shot = Screenshot(dir, dir.File("out/view_bmp.htm"), width, 400);
    ASSERT_EQ(shot.Width(), width);
    const Raster shown = Part(shot, kMargin, kMargin, picture);
    Raster want;
    want.SetSize(shown.Width(), shown.Height());
    CopyRectangle(want, Rect{0, 0, shown.Width(), shown.Height()}, picture,
                  Rect{0, 0, shown.Width(), shown.Height()});
    EXPECT_EQ(testing::FirstColorDifference(shown, want), "") << width << " pixels wide";
    EXPECT_EQ(shown.Height(), picture.Height()) << width << " pixels wide";
    // Below the picture, the page's white: nothing wrapped onto a line of
    // its own.
    const Raster below = Part(shot, 0, kMargin + picture.Height(), picture);
    for (int x = 0; x < below.Width(); x += 7) {
      EXPECT_EQ(below.PixelColor(x, 0), kWhite) << width << " pixels wide, x " << x;
    }
  }
}

}  // namespace
}  // namespace tilvex
