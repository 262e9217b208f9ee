#include "gif/color_reduction.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "picture/error.h"
#include "picture/raster.h"
#include "tests/gif/write_fixtures.h"

namespace tilvex {
namespace {

// Pixel x, y (y from the top) of an 8-bit result.
int IndexAt(const IndexedBmp& bmp, int x, int y) {
  return bmp.Rows()[bmp.RowSize() * (bmp.Height() - 1 - y) + x];
}

std::string Rgb(Color c) {
  char text[20];
  std::snprintf(text, sizeof text, "(%d, %d, %d)", RedOf(c), GreenOf(c), BlueOf(c));
  return text;
}

IndexedBmp Histogram(const Raster& raster) {
  return BitmapToMemoryStream(raster, 8, ReductionMethod::kHistogram);
}

// Every pixel's palette colour, checked against what the raster holds.
void ExpectEveryPixelShows(const IndexedBmp& bmp, const Raster& raster,
                           const std::function<Color(Color)>& want_for) {
  for (int y = 0; y < raster.Height(); ++y) {
    for (int x = 0; x < raster.Width(); ++x) {
      Color have = bmp.PaletteColor(IndexAt(bmp, x, y));
      Color want = want_for(raster.PixelColor(x, y));
      ASSERT_EQ(have, want) << "pixel " << x << ", " << y << ": have " << Rgb(have) << ", want "
                            << Rgb(want);
    }
  }
}

TEST(ColorReductionTest, LayoutOfAnEightBitResult) {
  Raster raster = testing::MakeColorRaster(5, 3, [](int x, int) { return MakeColor(x, 0, 0); });
  IndexedBmp bmp = Histogram(raster);
  const Bytes& b = bmp.bytes();
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(bmp.RowOffset(), 1078u);
  EXPECT_EQ(bmp.Width(), 5);
  EXPECT_EQ(bmp.Height(), 3);
  EXPECT_EQ(bmp.BitsPerPixel(), 8);
  EXPECT_EQ(bmp.RowSize(), 8u);
  EXPECT_EQ(bmp.ColorsUsed(), 0u);
  EXPECT_EQ(b.size(), 1078u + 8 * 3);
}

TEST(ColorReductionTest, OneColourTakesEntryZeroAndGreyFillsTheRest) {
  const Color kTeal = MakeColor(0, 128, 129);
  Raster raster = testing::MakeColorRaster(7, 4, [&](int, int) { return kTeal; });
  IndexedBmp bmp = Histogram(raster);
  EXPECT_EQ(bmp.PaletteColor(0), kTeal);
  for (int i = 1; i < 256; ++i) ASSERT_EQ(bmp.PaletteColor(i), MakeColor(128, 128, 128)) << i;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 7; ++x) ASSERT_EQ(IndexAt(bmp, x, y), 0);
  }
}

TEST(ColorReductionTest, MostFrequentFirstAndTiesGoToTheFirstMetFromTheBottom) {
  const Color a = MakeColor(1, 2, 3), b = MakeColor(4, 5, 6), c = MakeColor(7, 8, 9);
  // Top row: c c b a; bottom row: a b c b. Counts: b 3, c 3, a 2. Scanning
  // from the bottom row, b is met before c.
  const Color rows[2][4] = {{c, c, b, a}, {a, b, c, b}};
  Raster raster = testing::MakeColorRaster(4, 2, [&](int x, int y) { return rows[y][x]; });
  IndexedBmp bmp = Histogram(raster);
  EXPECT_EQ(bmp.PaletteColor(0), b);
  EXPECT_EQ(bmp.PaletteColor(1), c);
  EXPECT_EQ(bmp.PaletteColor(2), a);
  ExpectEveryPixelShows(bmp, raster, [](Color c) { return c; });
}

TEST(ColorReductionTest, ExactlyTwoHundredFiftySixColoursAreAllKept) {
  auto color_at = [](int x, int y) { return MakeColor(x * 16 + y, 255 - y * 16, x * 3 + 1); };
  Raster raster = testing::MakeColorRaster(16, 16, color_at);
  IndexedBmp bmp = Histogram(raster);
  std::set<Color> palette;
  for (int i = 0; i < 256; ++i) palette.insert(bmp.PaletteColor(i));
  EXPECT_EQ(palette.size(), 256u);
  ExpectEveryPixelShows(bmp, raster, [](Color c) { return c; });
}

TEST(ColorReductionTest, ThreeHundredColoursKeepTheFrequentOnesAndMapTheRestToTheNearest) {
  // Colours 0..255 occur twice, colours 256..299 once.
  auto color_of = [](int n) { return MakeColor(n % 20 * 13, n / 20 * 17, (n * 7) % 251); };
  Raster raster = testing::MakeColorRaster(
      556, 1, [&](int x, int) { return color_of(x < 512 ? x / 2 : x - 256); });
  IndexedBmp bmp = Histogram(raster);
  std::vector<Color> palette;
  for (int i = 0; i < 256; ++i) palette.push_back(bmp.PaletteColor(i));
  for (int n = 0; n < 256; ++n) ASSERT_EQ(palette[n], color_of(n)) << "entry " << n;
  auto nearest = [&](Color c) {
    Color best = palette[0];
    int best_distance = 1 << 30;
    for (Color p : palette) {
      int dr = RedOf(p) - RedOf(c), dg = GreenOf(p) - GreenOf(c), db = BlueOf(p) - BlueOf(c);
      if (dr * dr + dg * dg + db * db < best_distance) {
        best_distance = dr * dr + dg * dg + db * db;
        best = p;
      }
    }
    return best;
  };
  ExpectEveryPixelShows(bmp, raster, nearest);
}

TEST(ColorReductionTest, CoarsensOnlyBeyondTwoThousandFortyNineColours) {
  // n distinct colours in pairs that differ only in the lowest blue bit;
  // (0, 0, 1) is the most frequent.
  auto raster_of = [](int n) {
    return testing::MakeColorRaster(n + 10, 1, [](int x, int) {
      int k = x < 10 ? 1 : x - 10;
      return MakeColor(k / 2 % 64 * 4, k / 128 * 4, k % 2);
    });
  };
  Raster kept_raster = raster_of(2049);
  IndexedBmp kept = Histogram(kept_raster);
  EXPECT_EQ(kept.PaletteColor(0), MakeColor(0, 0, 1));

  // One colour more: counted again with the blue mask 0xFE, so every
  // palette colour has an even blue value, even the most frequent one.
  Raster raster = raster_of(2050);
  IndexedBmp coarse = Histogram(raster);
  EXPECT_EQ(coarse.PaletteColor(0), MakeColor(0, 0, 0));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(BlueOf(coarse.PaletteColor(i)) % 2, 0) << "entry " << i;
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(coarse.PaletteColor(IndexAt(coarse, x + 10, 0)),
              raster.PixelColor(x + 10, 0) & ~0x010000u);
  }
}

TEST(ColorReductionTest, CoarsensBlueThenRedThenGreen) {
  // Channels of 0..31 in every combination: 32768 colours of one pixel
  // each, which come down to 2048 after blue, red, green and blue again
  // lost a bit.
  auto color_at = [](int x, int y) {
    int k = (127 - y) * 256 + x;  // counted in storage order, bottom row first
    return MakeColor(k & 31, (k >> 5) & 31, k >> 10);
  };
  Raster raster = testing::MakeColorRaster(256, 128, color_at);
  IndexedBmp bmp = Histogram(raster);
  bool red_kept_bit_1 = false, green_kept_bit_1 = false;
  for (int i = 0; i < 256; ++i) {
    Color c = bmp.PaletteColor(i);
    ASSERT_EQ(c & 0x030101u, 0u) << "entry " << i << " " << Rgb(c);
    red_kept_bit_1 |= (RedOf(c) & 2) != 0;
    green_kept_bit_1 |= (GreenOf(c) & 2) != 0;
  }
  EXPECT_TRUE(red_kept_bit_1);
  EXPECT_TRUE(green_kept_bit_1);
  // The first 256 coarsened colours met (all equally frequent) form the
  // palette in the order they were met, and their pixels show them.
  EXPECT_EQ(bmp.PaletteColor(1), MakeColor(2, 0, 0));
  EXPECT_EQ(IndexAt(bmp, 3, 127), 1);
  EXPECT_EQ(bmp.PaletteColor(IndexAt(bmp, 255, 127)), MakeColor(30, 6, 0));
}

TEST(ColorReductionTest, GreyMethod) {
  Raster raster = testing::MakeColorRaster(3, 1, [](int x, int) {
    const Color colors[] = {MakeColor(255, 0, 0), MakeColor(10, 200, 30), kWhite};
    return colors[x];
  });
  IndexedBmp bmp = BitmapToMemoryStream(raster, 8, ReductionMethod::kGrey);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(bmp.PaletteColor(i), MakeColor(i, i, i));
  // (77 r + 150 g + 29 b) div 256
  EXPECT_EQ(IndexAt(bmp, 0, 0), 76);
  EXPECT_EQ(IndexAt(bmp, 1, 0), 123);
  EXPECT_EQ(IndexAt(bmp, 2, 0), 255);
  EXPECT_EQ(bmp.ColorsUsed(), 0u);
}

TEST(ColorReductionTest, FixedPalettesAndRamps) {
  const Color kColor = MakeColor(255, 40, 60);
  Raster raster = testing::MakeColorRaster(3, 2, [&](int, int) { return kColor; });
  struct Case {
    ReductionMethod method;
    std::uint32_t colors_used;
    int index_at_0_0;  // top-left pixel: stored row 1, column 0
    Color palette_color;
  };
  const Case cases[] = {
      // Red level 6 of 7, green 1 of 8 (36), blue 1 of 4 (85).
      {ReductionMethod::kFixed224, 224, (6 * 8 + 1) * 4 + 1, MakeColor(255, 36, 85)},
      // Levels of 51: red 5, green 1, blue 1.
      {ReductionMethod::kFixed216, 216, 5 * 36 + 6 + 1, MakeColor(255, 51, 51)},
      // (row 1 + column 0) mod 3 = 1: the green ramp, 40 div 4 = 10.
      {ReductionMethod::kChannelRamps, 192, 64 + 10, MakeColor(0, 40, 0)},
  };
  for (const Case& c : cases) {
    IndexedBmp bmp = BitmapToMemoryStream(raster, 8, c.method);
    EXPECT_EQ(bmp.ColorsUsed(), c.colors_used) << int(c.method);
    EXPECT_EQ(IndexAt(bmp, 0, 0), c.index_at_0_0) << int(c.method);
    EXPECT_EQ(bmp.PaletteColor(IndexAt(bmp, 0, 0)), c.palette_color)
        << int(c.method) << ": have " << Rgb(bmp.PaletteColor(IndexAt(bmp, 0, 0)));
  }
}

TEST(ColorReductionTest, MedianCutSplitsAtTheMedianAndAveragesItsCells) {
  // Three red shades in different cells: 2 pixels of 0, 1 of 128, 1 of 255.
  const Color reds[] = {MakeColor(0, 0, 0), MakeColor(0, 0, 0), MakeColor(128, 0, 0),
                        MakeColor(255, 0, 0)};
  Raster raster = testing::MakeColorRaster(4, 1, [&](int x, int) { return reds[x]; });
  IndexedBmp bmp = BitmapToMemoryStream(raster, 8, ReductionMethod::kMedianCut);
  EXPECT_EQ(bmp.ColorsUsed(), 3u);
  ExpectEveryPixelShows(
      bmp, raster, [](Color c) { return MakeColor(RedOf(c) >> 4 << 4 | RedOf(c) >> 4, 0, 0); });
}

TEST(ColorReductionTest, OtherDepthsAndFailures) {
  const Color kLight = MakeColor(200, 200, 150), kDark = MakeColor(40, 40, 40);
  Raster raster =
      testing::MakeColorRaster(9, 2, [&](int x, int) { return x < 5 ? kLight : kDark; });
  // 1 bit: the nearer of black and white.
  IndexedBmp one = BitmapToMemoryStream(raster, 1, ReductionMethod::kHistogram);
  EXPECT_EQ(one.BitsPerPixel(), 1);
  EXPECT_EQ(one.RowOffset(), 54u + 2 * 4);
  EXPECT_EQ(one.PaletteColor(1), kWhite);
  EXPECT_EQ(one.Rows()[0], 0xF8);
  EXPECT_EQ(one.Rows()[1], 0x00);
  // 4 bits: the nearest of the sixteen classic colours, silver (8) and black.
  IndexedBmp four = BitmapToMemoryStream(raster, 4, ReductionMethod::kHistogram);
  EXPECT_EQ(four.BitsPerPixel(), 4);
  EXPECT_EQ(four.PaletteColor(8), MakeColor(192, 192, 192));
  EXPECT_EQ(Bytes(four.Rows(), four.Rows() + 5), (Bytes{0x88, 0x88, 0x80, 0x00, 0x00}));
  IndexedBmp full = BitmapToMemoryStream(raster, 24, ReductionMethod::kHistogram);
  EXPECT_EQ(full.BitsPerPixel(), 24);
  EXPECT_EQ(Bytes(full.Rows(), full.Rows() + 4), (Bytes{150, 200, 200, 150}));

  // A raster that already has the depth is taken with its own palette,
  // padded to the full table.
  Raster indexed(8);
  indexed.Allocate(3, 1, 8);
  indexed.SetPalette({MakeColor(1, 2, 3), MakeColor(4, 5, 6)});
  indexed.MutableRow(0)[1] = 1;
  IndexedBmp same = BitmapToMemoryStream(indexed, 8, ReductionMethod::kHistogram);
  EXPECT_EQ(same.PaletteColor(1), MakeColor(4, 5, 6));
  EXPECT_EQ(same.PaletteColor(2), kBlack);
  EXPECT_EQ(same.Rows()[1], 1);

  struct Failure {
    const char* name;
    const Raster* raster;
    int bits;
    const char* message;
  };
  Raster empty;
  const Failure failures[] = {
      {"empty raster", &empty, 8, "Bitmap image is not valid"},
      {"16 bits", &raster, 16, "BitmapToMemoryStream: pixel format not implemented"},
      {"32 bits", &raster, 32, "BitmapToMemoryStream: pixel format not implemented"},
  };
  for (const Failure& f : failures) {
    try {
      BitmapToMemoryStream(*f.raster, f.bits, ReductionMethod::kHistogram);
      ADD_FAILURE() << f.name << ": no failure";
    } catch (const Error& error) {
      EXPECT_STREQ(error.what(), f.message) << f.name;
    }
  }
}

}  // namespace
}  // namespace tilvex
