/*
 * Edits images through GifImage and checks what the calls leave behind: frame count, current
 * index, logical size, format version and change notifications. Images are built by appending
 * solid rasters, which leaves frames with pixels but no encoded data, or by loading a file, which
 * leaves encoded data to be rendered. The last two tests stop RenderAllFrames by throwing from its
 * progress observer, since the kind of exception decides which frames survive.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif/frame_rendering.h"
#include "gif/gif_image.h"
#include "picture/error.h"
#include "tests/gif/giflib_oracle.h"
#include "tests/gif/write_fixtures.h"
#include "tests/test_support.h"

namespace tilvex {
namespace {

using testing::ErrorOf;
using testing::HalfDrawnPicture;
using testing::MakeColorRaster;

Raster Solid(int width, int height, Color color) {
  return MakeColorRaster(width, height, [&](int, int) { return color; });
}

// An image of `count` solid frames of 6 x 4 pixels, colour n * 40 for frame
// n, saved and read back, so that its frames hold encoded data only.
void LoadFramesFromFile(GifImage& image, int count) {
  GifImage built;
  for (int n = 0; n < count; ++n) {
    Raster raster = Solid(6, 4, MakeColor(n * 40, 0, 0));
    built.AppendFrame(raster);
  }
  Bytes file;
  built.SaveStream(file);
  image.LoadStream(file);
}

// Appending makes the new frame current without calling the observer. One plain frame fits GIF87a;
// the second raises the version to GIF89a.
TEST(FrameEditingTest, AppendFrameReturnsTheIndexAndRaisesTheVersion) {
  GifImage image;
  int notifications = 0;
  image.change_observer = [&] { ++notifications; };
  Raster raster = Solid(3, 2, kWhite);
  EXPECT_EQ(image.AppendFrame(raster), 0);
  EXPECT_EQ(image.format_version, GifVersion::kGif87a);
  EXPECT_EQ(image.current_index, 0);
  EXPECT_EQ(image.AppendFrame(raster), 1);
  EXPECT_EQ(image.format_version, GifVersion::kGif89a);
  EXPECT_EQ(image.current_index, 1);
  EXPECT_EQ(notifications, 0);

  GifFrame& frame = image.FrameAt(1);
  EXPECT_EQ(frame.frame_origin, FrameOrigin{});
  EXPECT_EQ(frame.delay_ms, 0);
  EXPECT_FALSE(frame.shared_item->encoded_data.has_value());
  EXPECT_EQ(std::tie(image.logical_width, image.logical_height),
            std::make_tuple(std::uint16_t{3}, std::uint16_t{2}));
}

TEST(FrameEditingTest, AppendingAnEmptyRasterAddsAFrameWithoutContent) {
  GifImage image;
  Raster empty;
  EXPECT_EQ(image.AppendFrame(empty), 0);
  EXPECT_EQ(image.FrameCount(), 1);
  EXPECT_EQ(image.FrameAt(0).frame_raster, nullptr);
  EXPECT_EQ(FrameWidth(image.FrameAt(0)), 0);
}

// The frame joins the list and becomes current before the picture is drawn onto it, so a drawing
// failure leaves it there, while the version is not raised until drawing has succeeded.
TEST(FrameEditingTest, AFailedAppendLeavesTheResetFrameCurrentAndTheVersionAsItWas) {
  GifImage image;
  HalfDrawnPicture picture(/*fail_drawing=*/true);
  EXPECT_EQ(ErrorOf([&] { image.AppendFrame(picture); }),
            "Cannot draw onto a raster of 1 bits per pixel");
  EXPECT_EQ(image.FrameCount(), 1);
  EXPECT_EQ(image.current_index, 0);
  EXPECT_EQ(image.format_version, GifVersion::kNoVersion);
}

TEST(FrameEditingTest, LogicalSizeIsTheBoundOfAllFrames) {
  GifImage image;
  Raster small = Solid(40, 30, kWhite);
  Raster wide = Solid(100, 20, kWhite);
  image.AppendFrame(small);
  image.AppendFrame(wide);
  image.FrameAt(0).frame_origin = {10, 10};
  // After appending, the size is 100 x 30. The moved first frame reaches 10 + 40 = 50 across and
  // 10 + 30 = 40 down, so only the height changes.
  image.RecomputeLogicalSize();
  EXPECT_EQ(image.logical_width, 100);
  EXPECT_EQ(image.logical_height, 40);

  // Beyond 16 bits the screen is held at the largest size a file can say.
  image.FrameAt(1).frame_origin = {65500, 0};
  // 65500 + 100 is 65600, past the 65535 that 16 bits hold; wrapping round would give a width of
  // 64.
  image.RecomputeLogicalSize();
  EXPECT_EQ(image.logical_width, 65535);
  EXPECT_EQ(image.logical_height, 40);
}

// Appending looks at the new frame only (so that n frames cost n steps, not
// n^2): the first frame sets the size, a reset image's old size included;
// later frames only grow it.
TEST(FrameEditingTest, AppendingGrowsTheLogicalSizeToCoverTheNewFrame) {
  GifImage image;
  LoadFramesFromFile(image, 2);
  image.logical_width = 50;  // a screen larger than its frames, as files may say
  Raster tall = Solid(2, 7, kWhite);
  // The loaded frames are 6 x 4 and the new one 2 x 7, so the height grows to 7 and the width of
  // 50 stays, though no frame is that wide.
  image.AppendFrame(tall);
  EXPECT_EQ(std::tie(image.logical_width, image.logical_height),
            std::make_tuple(std::uint16_t{50}, std::uint16_t{7}));

  image.ResetImage();
  Raster small = Solid(3, 2, kWhite);
  Raster wide = Solid(5, 1, kWhite);
  const struct {
    Raster* raster;
    std::uint16_t want_width, want_height;
  } steps[] = {{&small, 3, 2}, {&wide, 5, 2}, {&tall, 5, 7}, {&small, 5, 7}};
  for (const auto& step : steps) {
    image.AppendFrame(*step.raster);
    EXPECT_EQ(image.logical_width, step.want_width) << "frame " << image.FrameCount() - 1;
    EXPECT_EQ(image.logical_height, step.want_height) << "frame " << image.FrameCount() - 1;
  }
}

// The index is kept as a number, not tied to a frame: removing frame 0 while it is current leaves
// 0, now the next frame. With 3 frames and current 2, only indices 0 and 1 remain after a removal,
// so it drops to 1, and an image left empty has -1.
TEST(FrameEditingTest, RemoveFrameMovesTheCurrentIndexOnlyWhenItFallsOffTheEnd) {
  struct Case {
    int frames, current, remove, want_current;
  };
  const Case cases[] = {{3, 0, 0, 0}, {3, 2, 0, 1}, {3, 1, 2, 1}, {1, 0, 0, -1}};
  for (const Case& c : cases) {
    GifImage image;
    for (int n = 0; n < c.frames; ++n) {
      Raster raster = Solid(2 + n, 2, kWhite);
      image.AppendFrame(raster);
    }
    image.current_index = c.current;
    int notifications = 0;
    image.change_observer = [&] { ++notifications; };
    image.RemoveFrame(c.remove);
    EXPECT_EQ(image.FrameCount(), c.frames - 1);
    EXPECT_EQ(image.current_index, c.want_current)
        << c.frames << " frames, current " << c.current << ", removing " << c.remove;
    EXPECT_EQ(notifications, 1);
  }

  GifImage image;
  Raster raster = Solid(5, 5, kWhite);
  image.AppendFrame(raster);
  EXPECT_EQ(ErrorOf([&] { image.RemoveFrame(1); }), "List index out of bounds (1)");
  EXPECT_EQ(ErrorOf([&] { image.RemoveFrame(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(image.FrameCount(), 1);
}

TEST(FrameEditingTest, ReplacingLoadedFramesByTileFrames) {
  // What an animated tile does: load, render all, append one tile per
  // frame, copy delays and transparent colours, remove the loaded frames.
  GifImage image;
  image.LoadFile((testing::CorpusDir() / "real" / "moon_impact.gif").string());
  const int loaded = image.FrameCount();
  // At least three frames are needed for tiles of width 10, 11 and 12 to occur, which the expected
  // width of 12 rests on.
  ASSERT_GT(loaded, 2);
  image.RenderAllFrames();
  for (int n = 0; n < loaded; ++n) {
    Raster tile = Solid(10 + n % 3, 8, MakeColor(n * 10, 0, 0));
    GifFrame& source = image.FrameAt(n);
    // The source reference is used after the append, so growing the list must not move the frames
    // themselves.
    GifFrame& frame = image.FrameAt(image.AppendFrame(tile));
    image.SetFrameTransparentColor(frame, source.transparent_key);
    image.SetFrameDelay(frame, source.delay_ms);
  }
  // The delays are read while the loaded frames still exist. Each removal at 0 then shifts the
  // rest down, so once the loaded frames are gone tile n sits at index n.
  std::vector<std::uint16_t> delays;
  for (int n = 0; n < loaded; ++n) delays.push_back(image.FrameAt(n).delay_ms);
  for (int n = 0; n < loaded; ++n) image.RemoveFrame(0);

  ASSERT_EQ(image.FrameCount(), loaded);
  for (int n = 0; n < loaded; ++n) {
    ASSERT_EQ(image.FrameAt(n).frame_raster->PixelColor(0, 0), MakeColor(n * 10, 0, 0)) << n;
  }
  EXPECT_EQ(image.logical_width, 12);
  EXPECT_EQ(image.logical_height, 8);
  Bytes file;
  image.SaveStream(file);
  testing::OracleGif gif = testing::DecodeWithGiflib(file);
  ASSERT_EQ(gif.frames.size(), std::size_t(loaded));
  // GIF files hold delays in hundredths of a second and the frame holds milliseconds, hence the
  // factor 10.
  for (int n = 0; n < loaded; ++n) EXPECT_EQ(gif.frames[n].delay_cs * 10, delays[n]) << n;
}

// The version rises when the new value needs a graphic control block, as a delay of 100 or a
// transparent colour does. Going back to 0 or kNoColor still notifies, but leaves the version
// alone.
TEST(FrameEditingTest, DelayAndTransparentColourNotifyOnlyOnChange) {
  struct Case {
    const char* name;
    bool delay;  // else the transparent colour
    std::uint32_t before, after;
    GifVersion start_version;
    int want_notifications;
    GifVersion want_version;
  };
  const auto v87 = GifVersion::kGif87a, v89 = GifVersion::kGif89a;
  const Case cases[] = {
      {"delay 50 to 0", true, 50, 0, v87, 1, v87},
      {"delay 0 to 100", true, 0, 100, v87, 1, v89},
      {"delay kept", true, 70, 70, v87, 0, v87},
      {"colour to none", false, kWhite, kNoColor, v87, 1, v87},
      {"colour set", false, kNoColor, kBlack, v87, 1, v89},
      {"colour kept", false, kBlack, kBlack, v87, 0, v87},
  };
  for (const Case& c : cases) {
    GifImage image;
    Raster raster = Solid(2, 2, kWhite);
    image.AppendFrame(raster);
    GifFrame& frame = image.FrameAt(0);
    if (c.delay) {
      frame.delay_ms = static_cast<std::uint16_t>(c.before);
    } else {
      frame.transparent_key = c.before;
    }
    image.format_version = c.start_version;
    int notifications = 0;
    image.change_observer = [&] { ++notifications; };
    if (c.delay) {
      image.SetFrameDelay(frame, static_cast<std::uint16_t>(c.after));
      EXPECT_EQ(frame.delay_ms, c.after) << c.name;
    } else {
      image.SetFrameTransparentColor(frame, c.after);
      EXPECT_EQ(frame.transparent_key, c.after) << c.name;
    }
    EXPECT_EQ(notifications, c.want_notifications) << c.name;
    EXPECT_EQ(image.format_version, c.want_version) << c.name;
  }
}

TEST(FrameEditingTest, RenderAllFramesDropsFramesFromTheCancelledOne) {
  GifImage image;
  LoadFramesFromFile(image, 5);
  ASSERT_EQ(image.FrameCount(), 5);
  // Decoding starts are counted from the first frame without a raster.
  int starts_before_frame_2 = 0;
  // Frames 0 and 1 count only if they have no pixels yet. If both are undecoded the count is 2,
  // and the third start, that of frame 2, is cancelled.
  for (int n = 0; n < 2; ++n) {
    const auto& raster = image.FrameAt(n).frame_raster;
    starts_before_frame_2 += !(raster && raster->HasPixels());
  }
  int starts = 0;
  image.progress_observer = [&](ProgressStage stage, int, const std::string&) {
    if (stage == ProgressStage::kStarting && starts++ == starts_before_frame_2) {
      throw OperationCancelled();
    }
  };
  image.RenderAllFrames();
  // Frame 2, where the cancel came, goes together with 3 and 4, and the call itself returns
  // normally.
  EXPECT_EQ(image.FrameCount(), 2);
  EXPECT_TRUE(image.damaged);
  EXPECT_EQ(image.FrameAt(1).frame_raster->PixelColor(0, 0), MakeColor(40, 0, 0));
}

// An Error, unlike OperationCancelled, reaches the caller. It is thrown at the second start, with
// frames still to render, yet all 5 stay and the image is not marked damaged.
TEST(FrameEditingTest, RenderAllFramesLetsOtherFailuresThroughAndKeepsEveryFrame) {
  GifImage image;
  LoadFramesFromFile(image, 5);
  int starts = 0;
  image.progress_observer = [&](ProgressStage stage, int, const std::string&) {
    if (stage == ProgressStage::kStarting && ++starts == 2) throw Error(Fault::kStreamRead);
  };
  EXPECT_EQ(ErrorOf([&] { image.RenderAllFrames(); }), "Stream read error");
  EXPECT_EQ(image.FrameCount(), 5);
  EXPECT_FALSE(image.damaged);
}

}  // namespace
}  // namespace tilvex
