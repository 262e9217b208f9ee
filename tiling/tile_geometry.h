// Tile sizes typed by the user, the grid of tiles over a picture, each
// tile's source rectangle and the name stem of its files.
#ifndef TILVEX_TILING_TILE_GEOMETRY_H_
#define TILVEX_TILING_TILE_GEOMETRY_H_

#include <optional>
#include <string>
#include <string_view>

#include "picture/error.h"
#include "picture/geometry.h"

namespace tilvex {

inline constexpr int kMaxTileHeight = 32;
inline constexpr int kMaxTileWidth = 40;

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

struct TileGrid {
  int tile_height = 0;
  int tile_width = 0;
  int picture_height = 0;
  int picture_width = 0;
  int rows = 0;
  int columns = 0;
  int row_digits = 0;
  int column_digits = 0;

  int TileCount() const { return rows * columns; }
  // The tile's rectangle in picture pixels; an edge tile's reaches past the
  // picture.
  Rect TileRect(int row, int column) const;
  // The tile's own size, cropped at the right and bottom edges.
  int CroppedWidth(int column) const;
  int CroppedHeight(int row) const;
  // The stem of the tile's file names, from one-based numbers.
  std::string Stem(int row, int column) const;
};

TileGrid MakeTileGrid(int picture_height, int picture_width, int tile_height, int tile_width);

// The row and column numbers, zero-padded to their field widths, joined by "-".
std::string MakeTileStem(int row_number, int column_number, int row_digits, int column_digits);

}  // namespace tilvex

#endif  // TILVEX_TILING_TILE_GEOMETRY_H_
