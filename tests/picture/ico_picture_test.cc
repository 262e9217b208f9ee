/*
 * Icon files are built in memory from IconEntryLook descriptions, loaded into an IcoPicture and
 * judged by single pixels of what it draws over a known background. Two tests go through files on
 * disk instead: one opens an icon by its extension and cuts it into tiles, the other reads an icon
 * that ImageMagick wrote. The last test damages a good file at fixed offsets and compares
 * messages, so it depends on the byte layout IconFile writes.
 */
#include "picture/icon/ico_picture.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "picture/error.h"
#include "picture/limits.h"
#include "picture/messages.h"
#include "picture/picture_formats.h"
#include "picture/raster.h"
#include "tests/picture/picture_fixtures.h"
#include "tests/test_support.h"
#include "tiling/register_formats.h"

namespace tilvex {
namespace {

using testing::IconEntryLook;
using testing::IconFile;

constexpr Color kRed = MakeColor(255, 0, 0);
constexpr Color kGreen = MakeColor(0, 255, 0);
constexpr Color kBlue = MakeColor(0, 0, 255);
constexpr Color kGray = MakeColor(128, 128, 128);

// The lambda holds `color` by value because it is called after this function has returned. A
// `bits` of 0 asks for a PNG entry instead of a bitmap.
IconEntryLook Solid(int size, int bits, Color color) {
  IconEntryLook look;
  look.width = look.height = size;
  look.bits = bits;
  look.color = [color](int, int) { return color; };
  return look;
}

// The canvas has exactly the icon's size and starts as plain background, so a pixel the icon
// leaves transparent still reads as `background`.
Raster DrawnOver(IcoPicture& icon, Color background) {
  Raster canvas = testing::FilledRaster(icon.ImageWidth(), icon.ImageHeight(), background);
  DrawAt(canvas, 0, 0, icon);
  return canvas;
}

TEST(IcoPictureTest, ShowsTheLargestEntryOfTheGreatestDepth) {
  // Depth is compared first and size only breaks ties: 16 pixels at 32 bits win over 48 at 4. A
  // PNG ranks by its channels, so the 20-pixel one beats 24 pixels at 24 bits.
  struct Case {
    const char* name;
    std::vector<IconEntryLook> entries;
    int want_size;
    Color want_color;
  } cases[] = {
      {"deeper beats larger",
       {Solid(32, 8, kRed), Solid(16, 32, kGreen), Solid(48, 4, kBlue)},
       16,
       kGreen},
      {"larger among equals",
       {Solid(16, 32, kRed), Solid(48, 32, kBlue), Solid(32, 32, kGreen)},
       48,
       kBlue},
      {"a PNG counts its channels", {Solid(24, 24, kRed), Solid(20, 0, kBlue)}, 20, kBlue},
      {"one 1-bit entry", {Solid(8, 1, kRed)}, 8, kRed},
  };
  for (const Case& c : cases) {
    IcoPicture icon;
    icon.LoadStream(IconFile(c.entries));
    EXPECT_EQ(icon.ImageWidth(), c.want_size) << c.name;
    EXPECT_EQ(icon.ImageHeight(), c.want_size) << c.name;
    Raster drawn = DrawnOver(icon, kWhite);
    EXPECT_EQ(drawn.PixelColor(3, 3), c.want_color) << c.name;
  }
}

TEST(IcoPictureTest, TransparentPixelsShowTheBackground) {
  // Left half opaque in its colours, right half transparent; in the 32-bit
  // and PNG forms the bottom-left pixel is half opaque.
  auto color = [](int x, int y) { return (x + y) % 2 ? kRed : kBlue; };
  auto alpha = [](int x, int y) -> std::uint8_t {
    if (x >= 4) return 0;
    return x == 0 && y == 5 ? 128 : 255;
  };
  // `partial` tells whether the form can keep the half-opaque pixel. The mask has one bit a pixel,
  // so where it alone decides, as in a 32-bit entry whose alpha bytes are all zero, alpha 128
  // comes out as opaque red.
  struct Case {
    int bits;
    bool zero_alpha_bytes;
    bool partial;
  } cases[] = {{4, false, false}, {8, false, false}, {24, false, false},
               {32, false, true}, {32, true, false}, {0, false, true}};
  for (const Case& c : cases) {
    IconEntryLook look{8, 6, c.bits, color, alpha, c.zero_alpha_bytes};
    IcoPicture icon;
    icon.LoadStream(IconFile({look}));
    Raster drawn = DrawnOver(icon, kGray);
    std::string name = "bits " + std::to_string(c.bits) + (c.zero_alpha_bytes ? " mask only" : "");
    EXPECT_EQ(drawn.PixelColor(1, 0), kRed) << name;
    EXPECT_EQ(drawn.PixelColor(2, 0), kBlue) << name;
    EXPECT_EQ(drawn.PixelColor(5, 2), kGray) << name;
    EXPECT_EQ(drawn.PixelColor(7, 5), kGray) << name;
    // Red over grey at 128 of 255: (255 * 128 + 128 * 127) / 255, rounded.
    Color half = c.partial ? MakeColor(192, 64, 64) : kRed;
    EXPECT_EQ(drawn.PixelColor(0, 5), half) << name;
  }
}

TEST(IcoPictureTest, DrawsScaledIntoAnyRectangle) {
  auto color = [](int x, int) { return x < 2 ? kRed : kGreen; };
  IcoPicture icon;
  icon.LoadStream(IconFile({{4, 4, 24, color}}));
  Raster canvas = testing::FilledRaster(20, 12, kWhite);
  // The 4 x 4 icon doubles in an 8 x 8 rectangle: source column 2, the first green one, starts at
  // 2 + 2 * 2 = 6. The right edge is exclusive, so column 10 stays white.
  icon.DrawImage(canvas, Rect{2, 2, 10, 10});
  EXPECT_EQ(canvas.PixelColor(2, 2), kRed);
  EXPECT_EQ(canvas.PixelColor(5, 9), kRed);
  EXPECT_EQ(canvas.PixelColor(6, 2), kGreen);
  EXPECT_EQ(canvas.PixelColor(9, 9), kGreen);
  EXPECT_EQ(canvas.PixelColor(10, 5), kWhite);
  EXPECT_EQ(canvas.PixelColor(1, 1), kWhite);
}

TEST(IcoPictureTest, OpensByExtensionAndCutsIntoTiles) {
  RegisterAllPictureFormats();
  testing::TempDir dir;
  auto color = [](int, int y) { return y < 20 ? kRed : kBlue; };
  auto alpha = [](int x, int) -> std::uint8_t { return x < 30 ? 255 : 0; };
  testing::WriteFileBytes(dir.path() / "Sign.ICO", IconFile({{48, 40, 32, color, alpha}}));
  PictureHolder holder;
  LoadPicture(holder, dir.File("Sign.ICO"));
  EXPECT_STREQ(holder.Held()->KindName(), "Icon");
  EXPECT_EQ(holder.Width(), 48);
  EXPECT_EQ(holder.Height(), 40);

  // Tile height comes before width, giving two rows of 20 and two columns of 24. Tile 2-2 starts
  // at (24, 20) of the icon, so its pixel (10, 5) is (34, 25), past the 30 opaque columns.
  testing::CutToBmpTiles(*holder.Held(), dir.path(), 20, 24);
  Raster tile;
  tile.LoadFile(dir.File("2-2.bmp"));
  ASSERT_EQ(tile.Width(), 24);
  EXPECT_EQ(tile.PixelColor(0, 0), kBlue);
  // Transparent pixels show the white of the full-size raster.
  EXPECT_EQ(tile.PixelColor(10, 5), kWhite);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "1-1.bmp"));
}

TEST(IcoPictureTest, ReadsAnIconMadeByImageMagick) {
  if (!testing::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  testing::TempDir dir;
  std::string path = dir.File("made.ico");
  ASSERT_EQ(testing::RunCommand(
                "convert -size 20x12 xc:red -fill blue -draw 'rectangle 0,0 9,11' " + path),
            0);
  IcoPicture icon;
  icon.LoadFile(path);
  EXPECT_EQ(icon.ImageWidth(), 20);
  EXPECT_EQ(icon.ImageHeight(), 12);
  Raster drawn = DrawnOver(icon, kWhite);
  EXPECT_EQ(drawn.PixelColor(2, 2), kBlue);
  EXPECT_EQ(drawn.PixelColor(15, 10), kRed);
}

TEST(IcoPictureTest, RefusesDamagedFilesWithAMessage) {
  Bytes good = IconFile({Solid(16, 8, kRed)});
  // Patches a copy of `good` without changing its length; the patch must end inside the file. The
  // directory header takes 6 bytes and its one entry 16, so the bitmap header starts at 22, with
  // the height at 22 + 8, the planes at 22 + 12 and the compression at 22 + 16.
  auto with = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
    Bytes b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  Bytes truncated_directory(good.begin(), good.begin() + 12);
  // 65536 x 65536 pixels (the height counts image and mask).
  Bytes huge = with(22 + 4, {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00});
  Bytes png_entry = IconFile({Solid(8, 0, kRed)});
  png_entry[22 + 40] ^= 0xFF;  // inside the compressed data
  const std::string kCutShort = "icon file cut short: it ends before the picture does";
  // The 16 x 16 mask ends the file with 16 rows of 4 bytes, 64 in all: dropping 40 bytes cuts into
  // the mask, dropping 100 also takes 36 bytes of pixels.
  struct Case {
    const char* name;
    Bytes bytes;
    std::string want;
  } cases[] = {
      {"empty file", {}, kCutShort},
      {"directory cut short", truncated_directory, kCutShort},
      {"mask cut short", Bytes(good.begin(), good.end() - 40), kCutShort},
      {"pixels cut short", Bytes(good.begin(), good.end() - 100), kCutShort},
      {"not an icon", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0},
       EnglishMessage(Fault::kInvalidIcon)},
      {"no entries", with(4, {0, 0}), EnglishMessage(Fault::kInvalidIcon)},
      {"entry outside the file", with(6 + 12, {0xFF, 0xFF, 0, 0}),
       EnglishMessage(Fault::kInvalidIcon)},
      {"entry neither bitmap nor PNG", with(22, {7, 0, 0, 0}), EnglishMessage(Fault::kInvalidIcon)},
      {"image larger than the limits", huge,
       "picture too large: 65536 x 131072 (limit: 268435456 pixels)"},
      // The bitmap parser's rules hold for icons as for BMP files.
      {"bitmap of 0 planes", with(22 + 12, {0, 0}), EnglishMessage(Fault::kInvalidIcon)},
      {"bitmap stored top row first", with(22 + 8, {0xF0, 0xFF, 0xFF, 0xFF}),
       EnglishMessage(Fault::kInvalidIcon)},
      {"bitmap run-length encoded", with(22 + 16, {1, 0, 0, 0}),
       EnglishMessage(Fault::kInvalidIcon)},
      {"damaged PNG data", png_entry, EnglishMessage(Fault::kInvalidIcon)},
  };
  for (const Case& c : cases) {
    IcoPicture icon;
    EXPECT_EQ(testing::LoadError(icon, c.bytes), c.want) << c.name;
    // A refused file must leave no half-loaded picture behind.
    EXPECT_TRUE(icon.IsBlank()) << c.name;
  }
}

}  // namespace
}  // namespace tilvex
