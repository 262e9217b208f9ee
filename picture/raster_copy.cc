// Copying rectangles between rasters: one to one, or scaled by repeating
// and dropping whole rows and columns (nearest pixel), optionally leaving
// out the pixels of a key colour.
#include <algorithm>
#include <cstring>
#include <vector>

#include "picture/error.h"
#include "picture/raster.h"

namespace tilvex {

namespace {

constexpr std::uint8_t kWhiteQuad[4] = {0xFF, 0xFF, 0xFF, 0};

// The source column or row that destination offset `i` of `dest_size` takes
// from a span of `source_size` starting at `source_start` (pixel centres).
int NearestSource(int i, int dest_size, int source_size, int source_start) {
  // Equal sizes map straight across, which is also what lets a one-to-one copy treat its columns
  // as consecutive.
  if (dest_size == source_size) return source_start + i;
  // Doubling i and adding 1 aims at the centre of the destination pixel. Shrinking 6 to 2 takes
  // offsets 1 * 6 / 4 = 1 and 3 * 6 / 4 = 4; enlarging 2 to 4 takes 0, 0, 1, 1. For offsets inside
  // the destination the result stays below source_size, and the 64-bit product keeps large sizes
  // from overflowing.
  return source_start +
         static_cast<int>((static_cast<std::int64_t>(2 * i + 1) * source_size) / (2 * dest_size));
}

// A 24-bit pixel takes only three bytes: a fourth would land on the blue of the next pixel or run
// past the row.
void StoreQuad(std::uint8_t* to, int dest_bits, const std::uint8_t* quad) {
  if (dest_bits == 32) {
    std::memcpy(to, quad, 4);
  } else {
    std::memcpy(to, quad, 3);
  }
}

// Copies between rasters of the same depth, one to one; the destination
// keeps its own palette and masks.
void CopySameDepth(Raster& dest, const Rect& dest_rect, const Raster& source,
                   const Rect& source_rect) {
  int bpp = source.BitsPerPixel();
  // The third term is the destination column on which source column 0 falls. With dest left 10 and
  // source left -3 that is 13, so columns 10 to 12 are skipped and no row is read before its
  // start.
  int x0 = std::max({0, dest_rect.left, dest_rect.left - source_rect.left});
  int x1 = std::min(
      {dest.Width(), dest_rect.right, dest_rect.left + (source.Width() - source_rect.left)});
  int y0 = std::max({0, dest_rect.top, dest_rect.top - source_rect.top});
  int y1 = std::min(
      {dest.Height(), dest_rect.bottom, dest_rect.top + (source.Height() - source_rect.top)});
  if (x0 >= x1 || y0 >= y1) return;
  std::uint8_t* bits = dest.MutableBits();
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* from = source.Row(source_rect.top + (y - dest_rect.top));
    std::uint8_t* to = bits + dest.Stride() * y;
    int sx = source_rect.left + (x0 - dest_rect.left);
    if (bpp >= 8) {
      int bytes = bpp / 8;
      std::memcpy(to + static_cast<std::size_t>(x0) * bytes,
                  from + static_cast<std::size_t>(sx) * bytes,
                  static_cast<std::size_t>(x1 - x0) * bytes);
      continue;
    }
    int mask = (1 << bpp) - 1;
    for (int x = x0; x < x1; ++x, ++sx) {
      std::size_t from_bit = static_cast<std::size_t>(sx) * bpp;
      std::size_t to_bit = static_cast<std::size_t>(x) * bpp;
      // The leftmost pixel sits in the highest bits of a byte. At 4 bits, sx = 3 starts at bit 12:
      // byte 1, shift 8 - 4 - 4 = 0, the low half.
      int value = (from[from_bit / 8] >> (8 - bpp - static_cast<int>(from_bit % 8))) & mask;
      int shift = 8 - bpp - static_cast<int>(to_bit % 8);
      std::uint8_t& byte = to[to_bit / 8];
      // Only this pixel's bits are cleared and set, so its neighbours in the same byte survive.
      byte = static_cast<std::uint8_t>((byte & ~(mask << shift)) | (value << shift));
    }
  }
}

void Copy(Raster& dest, const Rect& dest_rect, const Raster& source, const Rect& source_rect,
          Color key) {
  if (!dest.HasPixels()) return;
  int dw = dest_rect.Width(), dh = dest_rect.Height();
  int sw = source_rect.Width(), sh = source_rect.Height();
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  int dest_bits = dest.BitsPerPixel();
  if (dest_bits != 32 && dest_bits != 24) {
    // Other depths take raw pixel values only, which needs equal depth, equal size and no key.
    if (dest_bits == source.BitsPerPixel() && dw == sw && dh == sh && key == kNoColor &&
        source.HasPixels()) {
      CopySameDepth(dest, dest_rect, source, source_rect);
      return;
    }
    Fail(Fault::kCannotDrawInto, {.code = dest_bits});
  }
  int x0 = std::max(0, dest_rect.left), x1 = std::min(dest.Width(), dest_rect.right);
  int y0 = std::max(0, dest_rect.top), y1 = std::min(dest.Height(), dest_rect.bottom);
  if (x0 >= x1 || y0 >= y1) return;

  // Only the widths count here, since rows are chosen separately: a copy stretched in height alone
  // can still move whole rows.
  const bool one_to_one = dw == sw;
  const bool keyed = key != kNoColor;
  const Color rgb_key = ResolveColor(key);
  const int dest_bytes = dest_bits / 8;
  // Asked for after the empty cases have returned, so a copy that touches nothing does not detach
  // shared pixels.
  std::uint8_t* bits = dest.MutableBits();

  // The source columns each destination column takes, and the source row
  // converted to 32-bit quads once per source row.
  std::vector<int> columns(static_cast<std::size_t>(x1 - x0));
  for (int x = x0; x < x1; ++x)
    columns[x - x0] = NearestSource(x - dest_rect.left, dw, sw, source_rect.left);
  // The columns never decrease, so the first and last bound them all. Columns -2 to 5 of a source
  // 4 wide clamp to 0 to 3; columns 10 to 12 give first 10 and last 3, leaving the buffer empty
  // and every row treated as outside.
  int first_column = std::max(0, std::min(columns.front(), columns.back()));
  int last_column = std::min(source.Width() - 1, std::max(columns.front(), columns.back()));
  std::vector<std::uint8_t> converted;
  if (last_column >= first_column)
    converted.resize(static_cast<std::size_t>(last_column - first_column + 1) * 4);
  // No usable row is -1, so the first one is always converted; later destination rows that repeat
  // it reuse the buffer.
  int converted_row = -1;

  for (int y = y0; y < y1; ++y) {
    std::uint8_t* to = bits + dest.Stride() * y + static_cast<std::size_t>(x0) * dest_bytes;
    int sy = NearestSource(y - dest_rect.top, dh, sh, source_rect.top);
    bool row_inside = source.HasPixels() && sy >= 0 && sy < source.Height() && !converted.empty();
    if (row_inside && sy != converted_row) {
      source.ConvertRowToBgrx(sy, first_column, last_column - first_column + 1, converted.data());
      converted_row = sy;
    }
    // Whole rows move at once only if both end columns lie inside the source, as the buffer holds
    // no others.
    if (row_inside && one_to_one && !keyed && dest_bits == 32 && columns.front() >= 0 &&
        columns.back() < source.Width()) {
      std::memcpy(to,
                  converted.data() + static_cast<std::size_t>(columns.front() - first_column) * 4,
                  static_cast<std::size_t>(x1 - x0) * 4);
      continue;
    }
    for (int i = 0; i < x1 - x0; ++i, to += dest_bytes) {
      int sx = columns[i];
      if (!row_inside || sx < 0 || sx >= source.Width()) {
        // With a key, pixels outside the source leave the destination as it is instead of turning
        // it white.
        if (!keyed) StoreQuad(to, dest_bits, kWhiteQuad);
        continue;
      }
      const std::uint8_t* quad = converted.data() + static_cast<std::size_t>(sx - first_column) * 4;
      // The quad is stored blue first, while MakeColor is given red first.
      if (keyed && MakeColor(quad[2], quad[1], quad[0]) == rgb_key) continue;
      StoreQuad(to, dest_bits, quad);
    }
  }
}

}  // namespace

void CopyRectangle(Raster& dest, const Rect& dest_rect, const Raster& source,
                   const Rect& source_rect) {
  Copy(dest, dest_rect, source, source_rect, kNoColor);
}

void CopyRectangleKeyed(Raster& dest, const Rect& dest_rect, const Raster& source,
                        const Rect& source_rect, Color key) {
  Copy(dest, dest_rect, source, source_rect, key);
}

}  // namespace tilvex
