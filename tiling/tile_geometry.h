// Tile sizes typed by the user, the grid of tiles over a picture, each
// tile's source rectangle and the name stem of its files.
#ifndef TILVEX_TILING_TILE_GEOMETRY_H_
#define TILVEX_TILING_TILE_GEOMETRY_H_

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "picture/error.h"
#include "picture/geometry.h"

namespace tilvex {

// The window's tile sizes.
inline constexpr int kMaxTileHeight = 32;
inline constexpr int kMaxTileWidth = 40;
// tilvex-cut's, each way, and the most tiles it cuts a picture into each way
// (--grid): a picture read in bands may be this large.
inline constexpr int kMaxCommandLineTile = 65535;
// The most tiles a grid may have, so that every count of tiles fits an int.
inline constexpr std::int64_t kMaxTiles = INT32_MAX;

// The integer conversion of the size fields: leading spaces, an optional
// sign, then decimal digits or a hexadecimal number after "$", "x", "X",
// "0x" or "0X", and nothing after. Fails with
// "'%s' is not a valid integer value".
int StrToInt(std::string_view text);

// True with `*value` set when `text` is a plain string of ASCII digits whose
// value lies in 1..limit. A digit string beyond the 32-bit range fails in
// the integer conversion.
bool ValidateTileSize(std::string_view text, int limit, int* value);

// Checks the height text, then the width text, as the window and the
// command-line cutter both do: the fault of the first wrong field
// (kTileHeightInvalid or kTileWidthInvalid), or none with both sizes set. A
// digit string beyond the 32-bit range fails in the integer conversion.
std::optional<Error> ValidateTileSizes(std::string_view height_text, std::string_view width_text,
                                       int* height, int* width);

// A grid by tile size has rows of tile_height and columns of tile_width,
// the last ones cropped at the picture's edge. A grid by count has rows and
// columns of two sizes, as equal as whole pixels allow: the first
// `taller_rows` rows are tile_height high and the rest one pixel less, the
// first `wider_columns` columns tile_width wide and the rest one pixel less.
struct TileGrid {
  int tile_height = 0;  // the tallest tile's
  int tile_width = 0;   // the widest tile's
  int picture_height = 0;
  int picture_width = 0;
  int rows = 0;
  int columns = 0;
  int taller_rows = 0;    // all rows in a grid by tile size
  int wider_columns = 0;  // all columns in a grid by tile size
  int row_digits = 0;
  int column_digits = 0;

  // At most kMaxTiles.
  int TileCount() const { return rows * columns; }
  // Where the row's tiles start, from the picture's top, and the column's
  // from its left.
  int Top(int row) const { return row * (tile_height - 1) + std::min(row, taller_rows); }
  int Left(int column) const { return column * (tile_width - 1) + std::min(column, wider_columns); }
  // The tile's rectangle in picture pixels; in a grid by tile size an edge
  // tile's reaches past the picture.
  Rect TileRect(int row, int column) const;
  // The tile's own size, cropped at the right and bottom edges.
  int CroppedWidth(int column) const;
  int CroppedHeight(int row) const;
  // The stem of the tile's file names, from one-based numbers.
  std::string Stem(int row, int column) const;
};

// The grid of tiles of tile_height x tile_width. Fails with kTooManyTiles
// for a grid of more than kMaxTiles tiles.
TileGrid MakeTileGrid(int picture_height, int picture_width, int tile_height, int tile_width);
// The grid of `rows` x `columns` tiles, widths differing by at most one
// pixel, the wider first (heights likewise). Fails with kTooManyTiles for
// more than kMaxTiles tiles, and with kGridFinerThanPicture when the picture
// has fewer pixels than tiles either way. An empty picture has no tiles.
TileGrid MakeTileGridByCount(int picture_height, int picture_width, int rows, int columns);

// The row and column numbers, zero-padded to their field widths, joined by "-".
std::string MakeTileStem(int row_number, int column_number, int row_digits, int column_digits);

}  // namespace tilvex

#endif  // TILVEX_TILING_TILE_GEOMETRY_H_
