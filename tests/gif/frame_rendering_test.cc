/*
 * Loads small GIF files built in memory, or images put together by hand, and checks what comes out
 * when they are decoded, measured, drawn, copied and opened by file name. Most tests go through
 * GifImage: LoadStream parses the bytes, FrameBitmap gives a frame's raster, and DrawImage
 * composes the logical screen onto a canvas whose pixels are then probed. Expected colours come
 * from the same palette helper that built the file, so a probe tells which palette index reached
 * the canvas. Probes sit on both sides of each edge, where an offset or rounding error of one
 * pixel would show.
 */
#include "gif/frame_rendering.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "picture/picture_formats.h"
#include "picture/raster.h"
#include "tests/gif/gif_fixture.h"
#include "tests/picture/picture_fixtures.h"
#include "tests/test_support.h"
#include "tiling/register_formats.h"

namespace tilvex {
namespace {

using testing::GifFile;
using testing::LiteralImageData;
using testing::RasterIndices;

// Red is i, so up to 256 entries all differ, and a wrong index shows as a wrong colour. Red and
// green add up to 255, so no entry can equal the grey 128, 128, 128 that fills unused palette
// entries.
std::vector<std::uint32_t> Colors(int count) {
  std::vector<std::uint32_t> colors;
  for (int i = 0; i < count; ++i) colors.push_back(MakeColor(i, 255 - i, 7 * i % 256));
  return colors;
}

// Every modulus passed here is a power of two, with which 5 has no common factor, so no index
// repeats before all have been used. For 8 the run is 0, 5, 2, 7, 4, 1, 6, 3.
std::vector<int> Pattern(int count, int modulo) {
  std::vector<int> out;
  for (int i = 0; i < count; ++i) out.push_back(i * 5 % modulo);
  return out;
}

TEST(FrameRenderingTest, DepthAndPaletteFollowTheFramesTable) {
  struct Case {
    std::string name;
    int global_colors, local_colors, want_depth, want_entries;
  };
  // The raster depth is the smallest of 1, 4 and 8 bits that holds the table, and the palette
  // always has 2 to the power of that depth entries. A 4-colour table therefore gives 4 bits and
  // 16 entries. The two local-table cases pair it with a global table that would give another
  // depth or filler count, so using the wrong table fails.
  const std::vector<Case> cases = {
      {"2-colour global table", 2, 0, 1, 2},     {"4-colour global table", 4, 0, 4, 16},
      {"16-colour global table", 16, 0, 4, 16},  {"8-colour local table", 256, 8, 4, 16},
      {"32-colour global table", 32, 0, 8, 256}, {"256-colour local table", 2, 256, 8, 256},
  };
  for (const Case& c : cases) {
    // A local count of 0 means the frame has no table of its own and falls back on the global one.
    const int colors = c.local_colors ? c.local_colors : c.global_colors;
    const std::vector<int> pixels = Pattern(15, colors);
    GifImage image;
    // GIF allows no code size below 2, so a two-colour frame is still written with 2.
    image.LoadStream(
        GifFile(5, 3, Colors(c.global_colors))
            .Image(0, 0, 5, 3, LiteralImageData(std::max(2, BitsForEntryCount(colors)), pixels),
                   c.local_colors ? Colors(c.local_colors) : std::vector<std::uint32_t>{})
            .Trailer()
            .bytes());
    const Raster& raster = FrameBitmap(image.FrameAt(0));
    EXPECT_EQ(raster.BitsPerPixel(), c.want_depth) << c.name;
    ASSERT_EQ(raster.Palette().size(), static_cast<std::size_t>(c.want_entries)) << c.name;
    for (int i = 0; i < c.want_entries; ++i) {
      // Entries past the colour table are filled with grey: with 4 colours, entries 4 to 15.
      const Color want = i < colors ? Colors(colors)[i] : MakeColor(128, 128, 128);
      EXPECT_EQ(raster.Palette()[i], want) << c.name << ", entry " << i;
    }
    EXPECT_EQ(RasterIndices(raster), pixels) << c.name;
  }
}

// A 100 x 80 screen whose first frame is 40 x 30 at 10, 10; index 1 is
// transparent in the frame's top-left quarter.
Bytes OffsetFrameGif() {
  std::vector<int> pixels;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) pixels.push_back(x < 20 && y < 15 ? 1 : 2);
  }
  // The graphic control block applies to the image that follows it, so it has to be added before
  // Image.
  return GifFile(100, 80, Colors(4))
      .GraphicControl(0, 1)
      .Image(10, 10, 40, 30, LiteralImageData(2, pixels))
      .Trailer()
      .bytes();
}

// The picture is the logical screen as a viewer shows it: the frame at its
// place, transparent where no frame drew and where the frame is
// transparent. Transparent drawing leaves the canvas there; opaque drawing
// paints it white.
TEST(FrameRenderingTest, PictureIsItsScreenWithTheFrameAtItsPlace) {
  GifImage image;
  image.LoadStream(OffsetFrameGif());
  EXPECT_EQ(image.ImageWidth(), 100);
  EXPECT_EQ(image.ImageHeight(), 80);
  EXPECT_TRUE(image.HasTransparency());

  const Color canvas_color = MakeColor(1, 2, 3);
  const Color opaque = Colors(4)[2];
  struct Case {
    std::string name;
    bool transparent_drawing;
    Color want_transparent;
  };
  for (const Case& c :
       {Case{"transparent drawing", true, canvas_color}, Case{"opaque drawing", false, kWhite}}) {
    image.SetTransparentDrawing(c.transparent_drawing);
    // Each case gets a fresh canvas, since transparent drawing would otherwise let the pixels of
    // the case before show through.
    Raster canvas = testing::FilledRaster(100, 80, canvas_color);
    DrawAt(canvas, 0, 0, image);
    // The frame covers columns 10 to 49 and rows 10 to 39, and its transparent quarter ends at 29,
    // 24. The probes take the corners of these areas and the pixels just beyond them.
    const struct {
      int x, y;
      Color want;
    } probes[] = {{0, 0, c.want_transparent},
                  {9, 10, c.want_transparent},
                  {10, 10, c.want_transparent},
                  {29, 24, c.want_transparent},
                  {30, 10, opaque},
                  {49, 39, opaque},
                  {50, 39, c.want_transparent},
                  {49, 40, c.want_transparent},
                  {99, 79, c.want_transparent}};
    for (const auto& p : probes) {
      EXPECT_EQ(canvas.PixelColor(p.x, p.y), p.want) << c.name << " at " << p.x << ", " << p.y;
    }
  }

  // Shrunk to half the size, nearest pixel.
  image.SetTransparentDrawing(false);
  // Canvas pixel x takes screen column (x + 0.5) * 2, rounded down. Pixel 24, 19 thus shows 49,
  // 39, the frame's last pixel, while 25, 20 shows 51, 41, just past the frame.
  Raster canvas = testing::FilledRaster(100, 80, canvas_color);
  image.DrawImage(canvas, Rect{0, 0, 50, 40});
  EXPECT_EQ(canvas.PixelColor(24, 19), opaque);
  EXPECT_EQ(canvas.PixelColor(5, 5), kWhite);
  EXPECT_EQ(canvas.PixelColor(25, 20), kWhite);
  EXPECT_EQ(canvas.PixelColor(50, 40), canvas_color) << "outside the rectangle";
}

// Drawing a screen smaller than it is composes only the pixels it shows: a
// screen of 30000 x 30000, far more pixels than a picture may hold, draws
// into 16 x 16, each pixel taken from the screen pixel nearest its centre.
TEST(FrameRenderingTest, ALargeScreenDrawnSmallComposesOnlyWhatItShows) {
  GifImage image;
  image.LoadStream(GifFile(30000, 30000, Colors(4))
                       .Image(937, 937, 2, 2, LiteralImageData(2, {2, 2, 2, 2}))
                       .Trailer()
                       .bytes());
  image.SetTransparentDrawing(false);
  EXPECT_EQ(image.ImageWidth(), 30000);
  Raster canvas;
  canvas.SetSize(16, 16);
  // One canvas pixel spans 30000 / 16 = 1875 screen pixels, so pixel 0 has its centre at 937.5 and
  // pixel 1 at 2812.5. The 2 x 2 frame at 937, 937 is hit only if the centre is sampled.
  image.DrawImage(canvas, Rect{0, 0, 16, 16});
  EXPECT_EQ(canvas.PixelColor(0, 0), Colors(4)[2]) << "screen pixel 937, 937";
  EXPECT_EQ(canvas.PixelColor(1, 1), kWhite) << "screen pixel 2812, 2812";
}

// A frame of direct colours drawn at half its size: each drawn pixel takes
// the colour of the frame pixel nearest its centre.
TEST(FrameRenderingTest, ADirectColourFrameDrawnSmallTakesTheNearestPixels) {
  GifImage image;
  auto raster = std::make_unique<Raster>();
  raster->Allocate(4, 2, 32);
  const std::vector<Color> colors = {MakeColor(10, 0, 0), MakeColor(20, 0, 0), MakeColor(30, 0, 0),
                                     MakeColor(40, 0, 0)};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      // A 32-bit pixel takes four bytes, blue first. Both rows hold the same colours, so the
      // result depends only on the column chosen.
      std::uint8_t* pixel = raster->MutableRow(y) + 4 * x;
      pixel[0] = BlueOf(colors[x]);
      pixel[1] = GreenOf(colors[x]);
      pixel[2] = RedOf(colors[x]);
    }
  }
  // No file is loaded here, so the frame, the current index and the logical size that loading
  // would provide are set by hand.
  image.frame_list.push_back(std::make_unique<GifFrame>(&image));
  image.current_index = 0;
  image.FrameAt(0).frame_raster = std::move(raster);
  image.logical_width = 4;
  image.logical_height = 2;
  image.SetTransparentDrawing(false);
  Raster canvas;
  canvas.SetSize(2, 1);
  image.DrawImage(canvas, Rect{0, 0, 2, 1});
  EXPECT_EQ(canvas.PixelColor(0, 0), colors[1]) << "frame column 1";
  EXPECT_EQ(canvas.PixelColor(1, 0), colors[3]) << "frame column 3";
}

TEST(FrameRenderingTest, FrameIsDecodedOnce) {
  GifImage image;
  image.LoadStream(OffsetFrameGif());
  int starts = 0;
  // The observer is attached after loading, so it counts only starts reported by the calls below,
  // and none is expected.
  image.progress_observer = [&](ProgressStage stage, int, const std::string&) {
    if (stage == ProgressStage::kStarting) ++starts;
  };
  Raster* first = &FrameBitmap(image.FrameAt(0));
  // Equal addresses show that the raster is kept by the frame and handed out again, not rebuilt.
  EXPECT_EQ(&FrameBitmap(image.FrameAt(0)), first);
  EXPECT_EQ(&image.CurrentRaster(), first);
  EXPECT_EQ(image.CurrentPalette(), &first->Palette());
  EXPECT_EQ(starts, 0);
}

TEST(FrameRenderingTest, EmptyFramesAndImages) {
  GifImage image;
  // This has to be asked first, because CurrentRaster below gives the empty image a frame and
  // makes it current.
  EXPECT_EQ(image.CurrentPalette(), nullptr);
  Raster& raster = image.CurrentRaster();
  EXPECT_EQ(image.FrameCount(), 1);
  EXPECT_EQ(image.current_index, 0);
  EXPECT_FALSE(raster.HasPixels());
  EXPECT_EQ(FrameWidth(image.FrameAt(0)), 0);
  EXPECT_EQ(FrameHeight(image.FrameAt(0)), 0);

  GifFrame bare(nullptr);
  EXPECT_EQ(FrameWidth(bare), 0);
  EXPECT_EQ(FrameHeight(bare), 0);
  EXPECT_EQ(bare.frame_raster, nullptr) << "measuring a frame without data builds nothing";

  GifImage no_data;
  no_data.frame_list.push_back(std::make_unique<GifFrame>(&no_data));
  EXPECT_TRUE(no_data.IsBlank());
  // The encoded data now exists but is empty, which still counts as nothing to draw.
  no_data.FrameAt(0).shared_item->encoded_data.emplace();
  EXPECT_TRUE(no_data.IsBlank());
  no_data.FrameAt(0).frame_raster = std::make_unique<Raster>();
  EXPECT_FALSE(no_data.IsBlank()) << "a frame raster, even empty, is something to draw";
}

TEST(FrameRenderingTest, CopyToRasterTakesFramePixelsAndTransparentColour) {
  GifImage image;
  image.LoadStream(OffsetFrameGif());
  Raster raster;
  // The copy has the frame's 40 x 30 size, not the 100 x 80 of the screen. Its pixel 0, 0 lies in
  // the transparent quarter and so has the key colour.
  image.CopyTo(raster);
  EXPECT_EQ(raster.Width(), 40);
  EXPECT_EQ(raster.Height(), 30);
  EXPECT_EQ(raster.PixelColor(0, 0), image.FrameAt(0).transparent_key);
  EXPECT_EQ(raster.TransparentColor(), image.FrameAt(0).transparent_key);
  EXPECT_TRUE(raster.TransparentDrawing());
}

TEST(FrameRenderingTest, StretchDrawKeyedTakesWholeRasterForEmptyRectangles) {
  Raster source(8);
  source.Allocate(2, 1, 8);
  source.SetPalette({MakeColor(1, 1, 1), MakeColor(2, 2, 2)});
  source.MutableRow(0)[1] = 1;
  Raster canvas;
  canvas.SetSize(4, 2);
  // A width and height of 0 draw at the source's own size, 2 x 1, and the empty source rectangle
  // means all of it. The pixel in the key colour is skipped, so 1, 1 stays white.
  StretchDrawKeyed(canvas, 1, 1, 0, 0, MakeColor(1, 1, 1), source, Rect{});
  EXPECT_EQ(canvas.PixelColor(1, 1), kWhite);
  EXPECT_EQ(canvas.PixelColor(2, 1), MakeColor(2, 2, 2));
  EXPECT_EQ(canvas.PixelColor(3, 1), kWhite);
  // With kNoColor nothing is skipped, and the two source pixels are stretched over four columns.
  StretchDrawKeyed(canvas, 0, 0, 4, 1, kNoColor, source, Rect{});
  EXPECT_EQ(canvas.PixelColor(0, 0), MakeColor(1, 1, 1));
  EXPECT_EQ(canvas.PixelColor(3, 0), MakeColor(2, 2, 2));
}

TEST(FrameRenderingTest, GifFilesOpenThroughTheFormatTable) {
  RegisterAllPictureFormats();
  const PictureFormat* format = PictureFormats::Instance().Find("gif");
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->description, "CompuServe GIF Image");

  testing::TempDir dir;
  // The upper-case extension must lead to the same format as the "gif" looked up above.
  testing::WriteFileBytes(dir.File("Offset.GIF"), OffsetFrameGif());
  PictureHolder holder;
  LoadPicture(holder, dir.File("Offset.GIF"));
  EXPECT_STREQ(holder.Held()->KindName(), "GifImage");
  EXPECT_EQ(holder.Width(), 100);  // the logical screen
  EXPECT_EQ(holder.Height(), 80);
}

}  // namespace
}  // namespace tilvex
