/*
 * Turns typed text into tile sizes, and a picture's size into a grid whose tiles can be placed,
 * measured and named. Sizes pass through the validators to StrToInt; a grid is built either from a
 * tile size or from tile counts. Both builders fill the same fields and, unless a grid by count
 * has an empty picture, end in Number, which bounds the tile count and sets the digit widths. The
 * grid's methods then work from those fields alone, without knowing which builder ran.
 */
#include "tiling/tile_geometry.h"

#include <cstdint>

#include "picture/error.h"

namespace tilvex {

namespace {

[[noreturn]] void FailNotInteger(std::string_view text) {
  Fail(Fault::kNotInteger, {.text = std::string(text)});
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Zero counts as one digit; 9 gives 1 and 10 gives 2.
int DecimalDigits(int value) {
  int digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// Checks the grid's size and gives its rows and columns their digits.
void Number(TileGrid& grid) {
  // Widened before multiplying, so the product itself cannot overflow: 65535 x 65535 is 4294836225
  // and is refused. TileCount multiplies in plain int and relies on this check.
  if (std::int64_t{grid.rows} * grid.columns > kMaxTiles) {
    Fail(Fault::kTooManyTiles,
         {.columns = grid.columns, .rows = grid.rows, .limit = std::uint64_t{kMaxTiles}});
  }
  // The widths come from rows + 1 and columns + 1, so 9 rows number 01 to 09.
  grid.row_digits = DecimalDigits(grid.rows + 1);
  grid.column_digits = DecimalDigits(grid.columns + 1);
}

}  // namespace

int StrToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Empty text, or only spaces, a sign or a prefix such as "0x", ends here with no digit to read.
  if (i == text.size()) FailNotInteger(text);
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    int digit = hex ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (digit < 0) FailNotInteger(text);
    // The limit is checked after each digit, so the 64-bit value cannot overflow however long the
    // text is.
    value = value * (hex ? 16 : 10) + digit;
    // A hexadecimal number may use all 32 bits; a decimal one must fit the
    // signed range.
    if (value > (hex ? std::int64_t{0xFFFFFFFF} : std::int64_t{0x80000000})) FailNotInteger(text);
  }
  // Hexadecimal digits are a 32-bit pattern: "$FFFFFFFF" gives -1, and "-$FFFFFFFF" gives 1. The
  // negation is done in 64 bits because the lowest int has no positive counterpart.
  if (hex) {
    auto bits = static_cast<std::uint32_t>(value);
    std::int32_t result = static_cast<std::int32_t>(bits);
    return negative ? static_cast<int>(-static_cast<std::int64_t>(result)) : result;
  }
  if (negative) value = -value;
  // The loop lets 2147483648 through so that "-2147483648" can be read; without the minus it is
  // refused here.
  if (value > INT32_MAX || value < INT32_MIN) FailNotInteger(text);
  return static_cast<int>(value);
}

// The digit check comes first because StrToInt would also take spaces, signs and hexadecimal.
// Leading zeros pass, so "007" is 7. `*value` is left alone unless the result is true.
bool ValidateTileSize(std::string_view text, int limit, int* value) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  int v = StrToInt(text);
  if (v <= 0 || v > limit) return false;
  *value = v;
  return true;
}

// When only the width is wrong, `*height` has already been set.
std::optional<Error> ValidateTileSizes(std::string_view height_text, std::string_view width_text,
                                       int* height, int* width) {
  if (!ValidateTileSize(height_text, kMaxTileHeight, height)) {
    return Error(Fault::kTileHeightInvalid,
                 {.text = std::string(height_text), .limit = kMaxTileHeight});
  }
  if (!ValidateTileSize(width_text, kMaxTileWidth, width)) {
    return Error(Fault::kTileWidthInvalid,
                 {.text = std::string(width_text), .limit = kMaxTileWidth});
  }
  return std::nullopt;
}

TileGrid MakeTileGrid(int picture_height, int picture_width, int tile_height, int tile_width) {
  TileGrid grid;
  grid.tile_height = tile_height;
  grid.tile_width = tile_width;
  grid.picture_height = picture_height;
  grid.picture_width = picture_width;
  // Rounds up without a sum that could overflow: 100 pixels in tiles of 32 give 3 + 1 = 4 rows.
  // The tile sizes are divisors and must not be zero.
  grid.rows = picture_height / tile_height + (picture_height % tile_height != 0 ? 1 : 0);
  grid.columns = picture_width / tile_width + (picture_width % tile_width != 0 ? 1 : 0);
  // Counting every row as a taller one makes Top come out as row * tile_height: for row 2 of
  // height 32, 2 * 31 + 2 = 64.
  grid.taller_rows = grid.rows;
  grid.wider_columns = grid.columns;
  Number(grid);
  return grid;
}

TileGrid MakeTileGridByCount(int picture_height, int picture_width, int rows, int columns) {
  TileGrid grid;
  grid.picture_height = picture_height;
  grid.picture_width = picture_width;
  // Comes before the check below, which would otherwise refuse an empty picture. The grid keeps
  // zero rows, columns and digit widths.
  if (picture_height == 0 || picture_width == 0) return grid;
  if (rows > picture_height || columns > picture_width) {
    Fail(Fault::kGridFinerThanPicture,
         {.width = picture_width, .height = picture_height, .columns = columns, .rows = rows});
  }
  grid.rows = rows;
  grid.columns = columns;
  // The pixels left over after equal shares go one each to the first rows
  // and columns.
  grid.taller_rows = picture_height % rows;
  // 10 pixels in 3 rows leave 1 over, so tile_height is 4 and the rows are 4, 3 and 3 high.
  grid.tile_height = picture_height / rows + (grid.taller_rows != 0 ? 1 : 0);
  // An even split has no shorter rows. Left at 0, it would make every row one pixel less than
  // tile_height.
  if (grid.taller_rows == 0) grid.taller_rows = rows;
  grid.wider_columns = picture_width % columns;
  grid.tile_width = picture_width / columns + (grid.wider_columns != 0 ? 1 : 0);
  if (grid.wider_columns == 0) grid.wider_columns = columns;
  Number(grid);
  return grid;
}

// Right and bottom are exclusive, as the cropped sizes subtract the start from them.
Rect TileGrid::TileRect(int row, int column) const {
  const int top = Top(row);
  const int left = Left(column);
  return Rect{left, top, left + (column < wider_columns ? tile_width : tile_width - 1),
              top + (row < taller_rows ? tile_height : tile_height - 1)};
}

// Columns do not depend on the row, so row 0 stands for all. At width 100 with tiles of 40, column
// 2 spans 80 to 120 and is cropped to 20.
int TileGrid::CroppedWidth(int column) const {
  return std::min(TileRect(0, column).right, picture_width) - Left(column);
}

int TileGrid::CroppedHeight(int row) const {
  return std::min(TileRect(row, 0).bottom, picture_height) - Top(row);
}

std::string TileGrid::Stem(int row, int column) const {
  return MakeTileStem(row + 1, column + 1, row_digits, column_digits);
}

std::string MakeTileStem(int row_number, int column_number, int row_digits, int column_digits) {
  auto padded = [](int number, int digits) {
    std::string text = std::to_string(number);
    // A number wider than its field is kept whole; the test also keeps the unsigned subtraction
    // from wrapping.
    if (static_cast<int>(text.size()) < digits) text.insert(0, digits - text.size(), '0');
    return text;
  };
  return padded(row_number, row_digits) + "-" + padded(column_number, column_digits);
}

}  // namespace tilvex
