/*
 * Checks the arithmetic that lays a grid of tiles over a picture, from the typed tile sizes to the
 * names and pixel rectangles of the tiles. The tests run tables of cases through the size and
 * number parsers first, then build grids either by tile size or by tile count and question them by
 * zero-based row and column. Heights come before widths in the calls that make grids, while the
 * size messages print width first. Refused input shows up in three ways here: a false result, a
 * returned problem, or a thrown Error.
 */
#include "tiling/tile_geometry.h"

#include <gtest/gtest.h>

#include <vector>

#include "picture/error.h"
#include "tests/test_support.h"

namespace tilvex {
namespace {

// The text is read as decimal even with a leading zero: "032" gives 32, where octal would give 26.
// The limit itself is still valid. 2147483647 fits an int, so it fails on the limit with a plain
// false and does not throw.
TEST(ValidateTileSizeTest, AcceptsOnlyPlainDigitsWithinTheLimit) {
  struct Case {
    const char* text;
    int limit;
    bool valid;
    int value;
  } cases[] = {
      {"", 32, false, 0},   {" 5", 32, false, 0},         {"5 ", 32, false, 0},
      {"+5", 32, false, 0}, {"-5", 32, false, 0},         {"1.5", 32, false, 0},
      {"0", 32, false, 0},  {"00", 32, false, 0},         {"x1", 32, false, 0},
      {"1", 32, true, 1},   {"32", 32, true, 32},         {"032", 32, true, 32},
      {"33", 32, false, 0}, {"33", 40, true, 33},         {"40", 40, true, 40},
      {"41", 40, false, 0}, {"2147483647", 40, false, 0},
  };
  for (const Case& c : cases) {
    int value = 0;
    EXPECT_EQ(ValidateTileSize(c.text, c.limit, &value), c.valid) << "'" << c.text << "'";
    // The value is compared only for accepted text; what a refused call leaves in it is not pinned
    // down here.
    if (c.valid) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(ValidateTileSizeTest, DigitsBeyondThe32BitRangeFailInTheConversion) {
  int value = 0;
  try {
    ValidateTileSize("99999999999", 32, &value);
    // Without this line a call that returned normally would pass the test.
    ADD_FAILURE() << "no failure";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "'99999999999' is not a valid integer value");
  }
}

// Height first: when both are wrong only the height is reported, with the
// text as typed and the limit it breaks.
TEST(ValidateTileSizesTest, ReportsTheFirstWrongFieldWithItsValues) {
  struct Case {
    const char* name;
    const char* height;
    const char* width;
    const char* want;  // null: both sizes valid
  } cases[] = {
      {"both valid", "32", "40", nullptr},
      {"both wrong", "x", "y", "invalid tile height 'x': give a whole number from 1 to 32"},
      {"height over 32", "33", "40", "invalid tile height '33': give a whole number from 1 to 32"},
      {"width over 40", "32", "41", "invalid tile width '41': give a whole number from 1 to 40"},
  };
  for (const Case& c : cases) {
    int height = 0, width = 0;
    const auto problem = ValidateTileSizes(c.height, c.width, &height, &width);
    if (c.want == nullptr) {
      EXPECT_FALSE(problem) << c.name;
      EXPECT_EQ(height, 32) << c.name;
      EXPECT_EQ(width, 40) << c.name;
      continue;
    }
    // The problem is dereferenced next, so an empty one has to end the test here.
    ASSERT_TRUE(problem) << c.name;
    EXPECT_STREQ(problem->what(), c.want) << c.name;
  }
}

// Leading spaces and a sign are accepted, and "$", "0x" or a bare "X" switches to base 16: "$1F"
// is 1 * 16 + 15 = 31. Both ends of the 32-bit range can be read.
TEST(StrToIntTest, ReadsDecimalAndHexadecimalNumbers) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"  12", 12},
               {"-7", -7},
               {"+3", 3},
               {"$1F", 31},
               {"0x10", 16},
               {"X10", 16},
               {"-2147483648", INT32_MIN},
               {"2147483647", INT32_MAX}};
  for (const Case& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
  // Trailing spaces fail although leading ones pass, a prefix needs digits after it, and
  // 2147483648 is one past the largest int.
  for (const char* bad : {"", " ", "12 ", "1a", "0x", "2147483648", "--1", "1.0"}) {
    EXPECT_THROW(StrToInt(bad), Error) << "'" << bad << "'";
  }
}

// Counts round up: 100 pixels at 32 a tile take 4 rows. Stems count from 1, and each number is
// padded according to its own axis, so 94 rows by 100 columns starts at "01-001". Nine rows or
// columns already take two digits.
TEST(TileGridTest, LaysTheGridAndNamesTheTiles) {
  struct Case {
    int width, height, rows, columns;
    const char* first;
    const char* last;
  } cases[] = {
      {100, 100, 4, 3, "1-1", "4-3"},
      {30, 20, 1, 1, "1-1", "1-1"},
      {360, 288, 9, 9, "01-01", "09-09"},
      {400, 300, 10, 10, "01-01", "10-10"},
      {4000, 3000, 94, 100, "01-001", "94-100"},
      {65, 65, 3, 2, "1-1", "3-2"},
  };
  for (const Case& c : cases) {
    // The table lists width first, the call takes height first.
    TileGrid grid = MakeTileGrid(c.height, c.width, 32, 40);
    EXPECT_EQ(grid.rows, c.rows) << c.width << "x" << c.height;
    EXPECT_EQ(grid.columns, c.columns) << c.width << "x" << c.height;
    EXPECT_EQ(grid.Stem(0, 0), c.first);
    EXPECT_EQ(grid.Stem(grid.rows - 1, grid.columns - 1), c.last);
  }
}

TEST(TileGridTest, EdgeTilesAreCroppedInBothDirections) {
  TileGrid grid = MakeTileGrid(65, 65, 32, 40);
  EXPECT_EQ(grid.CroppedWidth(1), 25);
  EXPECT_EQ(grid.CroppedHeight(2), 1);
  EXPECT_EQ(grid.CroppedWidth(0), 40);
  // The rectangle keeps the full 40 x 32 tile and so reaches past the 65-pixel picture; only the
  // cropped sizes stop at its edge.
  EXPECT_EQ(grid.TileRect(2, 1), (Rect{40, 64, 80, 96}));
  TileGrid exact = MakeTileGrid(64, 80, 32, 40);
  EXPECT_EQ(exact.CroppedWidth(1), 40);
  EXPECT_EQ(exact.CroppedHeight(1), 32);
  TileGrid empty = MakeTileGrid(0, 0, 32, 40);
  EXPECT_EQ(empty.TileCount(), 0);
  // A tile larger than the picture each way gives one tile, the picture.
  TileGrid one = MakeTileGrid(300, 200, 65535, 65535);
  EXPECT_EQ(one.TileCount(), 1);
  EXPECT_EQ(one.CroppedWidth(0), 200);
  EXPECT_EQ(one.CroppedHeight(0), 300);
}

// The tiles' widths (and heights) along one side of a grid by count: as
// equal as whole pixels allow, the larger first, meeting without gap or
// overlap and ending at the picture's edge.
TEST(TileGridTest, AGridByCountSharesThePixelsOut) {
  struct Case {
    int side, count;
    std::vector<int> sizes;
  } cases[] = {
      {9, 3, {3, 3, 3}},       {10, 3, {4, 3, 3}}, {11, 3, {4, 4, 3}},         {1, 1, {1}},
      {5, 5, {1, 1, 1, 1, 1}}, {7, 1, {7}},        {65535, 2, {32768, 32767}},
  };
  for (const Case& c : cases) {
    // Picture and counts are square, so one list of sizes serves both axes and the diagonal tiles
    // (i, i) cover every row and column.
    const TileGrid grid = MakeTileGridByCount(c.side, c.side, c.count, c.count);
    std::vector<int> widths, heights;
    int right = 0;
    for (int i = 0; i < grid.columns; ++i) {
      EXPECT_EQ(grid.Left(i), right) << c.side << "/" << c.count;
      EXPECT_EQ(grid.TileRect(i, i),
                (Rect{right, right, right + grid.CroppedWidth(i), right + grid.CroppedHeight(i)}));
      widths.push_back(grid.CroppedWidth(i));
      heights.push_back(grid.CroppedHeight(i));
      right += grid.CroppedWidth(i);
    }
    EXPECT_EQ(widths, c.sizes) << c.side << "/" << c.count;
    EXPECT_EQ(heights, c.sizes) << c.side << "/" << c.count;
  }
  // Rows and columns apart; the stems as in any grid.
  const TileGrid grid = MakeTileGridByCount(100, 10, 12, 3);
  EXPECT_EQ(grid.rows, 12);
  EXPECT_EQ(grid.columns, 3);
  EXPECT_EQ(grid.Stem(11, 2), "12-3");
  // 100 = 12 * 8 + 4, so the first four rows get 9 pixels and the other eight get 8.
  EXPECT_EQ(grid.CroppedHeight(0), 9);
  EXPECT_EQ(grid.CroppedHeight(3), 9);
  EXPECT_EQ(grid.CroppedHeight(4), 8);
  // An empty picture gives an empty grid, not the "finer than the picture" error.
  EXPECT_EQ(MakeTileGridByCount(0, 0, 3, 3).TileCount(), 0);
}

TEST(TileGridTest, RefusesGridsThatCannotBeCut) {
  EXPECT_EQ(testing::ErrorOf([] { MakeTileGridByCount(10, 2, 3, 3); }),
            "a grid of 3 x 3 tiles is finer than the picture of 2 x 10 pixels");
  EXPECT_EQ(testing::ErrorOf([] { MakeTileGridByCount(2, 10, 3, 3); }),
            "a grid of 3 x 3 tiles is finer than the picture of 10 x 2 pixels");
  // One-pixel tiles of a picture read in bands: more tiles than an int counts.
  EXPECT_EQ(testing::ErrorOf([] { MakeTileGrid(65500, 65500, 1, 1); }),
            "too many tiles: 65500 x 65500 (limit: 2147483647)");
  EXPECT_EQ(testing::ErrorOf([] { MakeTileGridByCount(65535, 65535, 65535, 65535); }),
            "too many tiles: 65535 x 65535 (limit: 2147483647)");
  // 2147385345 tiles, just under the int limit, so the product written here does not overflow
  // either.
  EXPECT_EQ(MakeTileGrid(65535, 32767, 1, 1).TileCount(), 65535 * 32767);
}

}  // namespace
}  // namespace tilvex
