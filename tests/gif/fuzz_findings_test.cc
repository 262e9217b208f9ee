// Inputs the fuzz target once found troublesome, kept as cases: each must
// load, or fail with one of the reader's messages, and every frame must
// decode without crashing.
#include <gtest/gtest.h>

#include <filesystem>

#include "gif/frame_rendering.h"
#include "gif/gif_image.h"
#include "picture/error.h"
#include "picture/limits.h"
#include "tests/test_support.h"

namespace tilvex {
namespace {

TEST(FuzzFindingsTest, EveryFindingLoadsOrFailsCleanly) {
  const std::filesystem::path folder = testing::SourceDir() / "tests/gif/fuzz_findings";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    GifImage image;
    try {
      image.LoadFile(entry.path().string());
    } catch (const Error&) {
      continue;
    }
    for (int i = 0; i < image.FrameCount(); ++i) {
      try {
        const Raster& raster = FrameBitmap(image.FrameAt(i));
        EXPECT_EQ(raster.Width(), image.FrameAt(i).shared_item->extent.width);
      } catch (const Error&) {
      }
      image.FrameAt(i).frame_raster.reset();
    }
  }
  EXPECT_GT(files, 0);
}

// A frame of 17993 x 14648 pixels whose data holds a few hundred codes: the
// rows the data cannot reach are never touched by the decoder, and the
// reached ones are decoded as usual.
TEST(FuzzFindingsTest, ShortDataInAHugeFrameFillsOnlyItsFirstRows) {
  GifImage image;
  image.LoadFile(
      (testing::SourceDir() / "tests/gif/fuzz_findings/huge_interlaced_frame_short_data.gif")
          .string());
  ASSERT_GE(image.FrameCount(), 1);
  const Raster& raster = image.CurrentRaster();
  EXPECT_EQ(raster.Width(), 17993);
  EXPECT_EQ(raster.Height(), 14648);
  EXPECT_TRUE(image.FrameAt(0).interlaced_rows);
  // Pass 0 of the interlaced order starts at the top; rows 1 to 7 come only
  // in later passes, which the data does not reach.
  const std::uint8_t* row = raster.Row(1);
  for (std::size_t x = 0; x < raster.Stride(); ++x) ASSERT_EQ(row[x], 0) << "byte " << x;
}

// A frame of 39008 x 0 pixels at (65340, 25087) on a logical screen of
// 76 x 0. A height of 0 in a descriptor stands for the logical screen's, and
// saving makes the screen cover the frames (65535 x 25087), so the saved
// file declares a frame of about 10^9 pixels. Saving works; reading the
// saved file again fails with the reader's message, never worse.
TEST(FuzzFindingsTest, AZeroHeightFrameSavedAgainFailsCleanlyWhenRead) {
  GifImage image;
  image.LoadFile(
      (testing::SourceDir() / "tests/gif/fuzz_findings/zero_height_frame_saved_again.gif")
          .string());
  ASSERT_EQ(image.FrameCount(), 1);
  Bytes saved;
  image.SaveStream(saved);
  EXPECT_EQ(image.logical_width, 65535);
  EXPECT_EQ(image.logical_height, 25087);
  GifImage again;
  try {
    again.LoadStream(saved);
    ADD_FAILURE() << "the saved file read";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "picture too large: 39008 x 25087 (limit: 268435456 pixels)");
  }
}

}  // namespace
}  // namespace tilvex
