/*
 * Turns a raster into an IndexedBmp of 1, 4, 8 or 24 bits. BitmapToMemoryStream checks its
 * arguments, hands a raster already at the wanted indexed depth to IndexedBmpFromRaster, and
 * otherwise wraps it in BgrxRows, which serves each row as four bytes a pixel, blue first. The
 * fixed palettes and 24 bits are converted pixel by pixel; at 8 bits the method picks a reducer
 * that fills both the palette and the pixels of the output.
 */
#include "gif/color_reduction.h"

#include <array>

#include "gif/reduction_methods.h"
#include "picture/error.h"
#include "picture/raster.h"

namespace tilvex {

namespace {

// The sixteen colours of the classic 4-bit desktop palette, in its order.
constexpr std::array<Color, 16> kSixteenColors = {
    MakeColor(0, 0, 0),      MakeColor(128, 0, 0),     MakeColor(0, 128, 0),
    MakeColor(128, 128, 0),  MakeColor(0, 0, 128),     MakeColor(128, 0, 128),
    MakeColor(0, 128, 128),  MakeColor(128, 128, 128), MakeColor(192, 192, 192),
    MakeColor(255, 0, 0),    MakeColor(0, 255, 0),     MakeColor(255, 255, 0),
    MakeColor(0, 0, 255),    MakeColor(255, 0, 255),   MakeColor(0, 255, 255),
    MakeColor(255, 255, 255)};

int Square(int v) { return v * v; }

// The nearest of `count` palette colours to b, g, r: smallest sum of squared
// differences, the lower index on equal distances.
int NearestOf(const Color* palette, int count, int blue, int green, int red) {
  int best = 0;
  // Above the largest possible distance, 3 * 255 * 255 = 195075, so entry 0 is always taken first.
  int best_distance = 1 << 30;
  for (int i = 0; i < count; ++i) {
    int distance = Square(RedOf(palette[i]) - red) + Square(GreenOf(palette[i]) - green) +
                   Square(BlueOf(palette[i]) - blue);
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

// 1 or 4 bits: every pixel takes the nearest colour of a fixed palette.
IndexedBmp ConvertToFixedPalette(BgrxRows& rows, const Color* palette, int bits) {
  IndexedBmp out = IndexedBmp::Create(rows.Width(), rows.Height(), bits);
  int count = 1 << bits;
  for (int i = 0; i < count; ++i) out.SetPaletteColor(i, palette[i]);
  int per_byte = 8 / bits;
  for (int y = 0; y < rows.Height(); ++y) {
    const std::uint8_t* from = rows.StoredRow(y);
    std::uint8_t* to = out.MutableStoredRow(y);
    // No pixel packed from three bytes can equal this, so the first pixel of each row is looked
    // up; after that a run of one colour costs a single search.
    std::uint32_t last_pixel = 0xFFFFFFFF;
    int last_index = 0;
    for (int x = 0; x < rows.Width(); ++x, from += 4) {
      std::uint32_t pixel = from[0] | (from[1] << 8) | (from[2] << 16);
      if (pixel != last_pixel) {
        last_pixel = pixel;
        last_index = NearestOf(palette, count, from[0], from[1], from[2]);
      }
      // The leftmost pixel takes the highest bits: at 4 bits x = 0 shifts by 4 and x = 1 by 0; at
      // 1 bit x = 0 shifts by 7. The OR below relies on the row starting as zeros.
      int shift = 8 - bits * (x % per_byte + 1);
      to[x / per_byte] |= static_cast<std::uint8_t>(last_index << shift);
    }
  }
  return out;
}

IndexedBmp ConvertTo24Bits(BgrxRows& rows) {
  IndexedBmp out = IndexedBmp::Create(rows.Width(), rows.Height(), 24);
  for (int y = 0; y < rows.Height(); ++y) {
    const std::uint8_t* from = rows.StoredRow(y);
    std::uint8_t* to = out.MutableStoredRow(y);
    for (int x = 0; x < rows.Width(); ++x, from += 4, to += 3) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }
  }
  return out;
}

}  // namespace

BgrxRows::BgrxRows(const Raster& raster)
    : raster_(raster),
      width_(raster.Width()),
      height_(raster.Height()),
      direct_(raster.BitsPerPixel() == 32 && raster.Masks() == DefaultMasks(32)) {
  // Only rows that need converting use the scratch row, which holds one row at 4 bytes a pixel.
  if (!direct_) scratch_.resize(4 * static_cast<std::size_t>(width_));
}

// Index 0 is the bottom row: with a height of 10 it reads y = 9. Unless the raster is read
// directly, the next call overwrites the returned row, so finish with one before asking for
// another.
const std::uint8_t* BgrxRows::StoredRow(int index) {
  int y = height_ - 1 - index;
  if (direct_) return raster_.Row(y);
  raster_.ConvertRowToBgrx(y, 0, width_, scratch_.data());
  return scratch_.data();
}

void ReduceToGrey(BgrxRows& rows, IndexedBmp& out) {
  for (int i = 0; i < 256; ++i) out.SetPaletteColor(i, MakeColor(i, i, i));
  for (int y = 0; y < rows.Height(); ++y) {
    const std::uint8_t* from = rows.StoredRow(y);
    std::uint8_t* to = out.MutableStoredRow(y);
    for (int x = 0; x < rows.Width(); ++x, from += 4) {
      // The weights add up to 256, so white gives exactly 255 and the result always fits a byte;
      // pure red gives 77 * 255 >> 8 = 76.
      to[x] = static_cast<std::uint8_t>((77 * from[2] + 150 * from[1] + 29 * from[0]) >> 8);
    }
  }
}

IndexedBmp BitmapToMemoryStream(const Raster& raster, int bits_per_pixel, ReductionMethod method) {
  if (!raster.HasPixels() || raster.Width() <= 0 || raster.Height() <= 0) {
    Fail(Fault::kBitmapNotValid);
  }
  if (bits_per_pixel != 1 && bits_per_pixel != 4 && bits_per_pixel != 8 && bits_per_pixel != 24) {
    Fail(Fault::kPixelFormatNotImplemented);
  }
  // Grey is left out because an 8-bit raster must still have its colours turned into shades.
  if (raster.BitsPerPixel() == bits_per_pixel && bits_per_pixel <= 8 &&
      method != ReductionMethod::kGrey) {
    return IndexedBmpFromRaster(raster);
  }
  BgrxRows rows(raster);
  if (bits_per_pixel == 24) return ConvertTo24Bits(rows);
  if (bits_per_pixel == 1) {
    constexpr Color kBlackWhite[2] = {kBlack, kWhite};
    return ConvertToFixedPalette(rows, kBlackWhite, 1);
  }
  if (bits_per_pixel == 4) return ConvertToFixedPalette(rows, kSixteenColors.data(), 4);

  IndexedBmp out = IndexedBmp::Create(rows.Width(), rows.Height(), 8);
  switch (method) {
    case ReductionMethod::kHistogram:
      ReduceByHistogram(rows, out);
      break;
    case ReductionMethod::kMedianCut:
      ReduceByMedianCut(rows, out);
      break;
    case ReductionMethod::kFixed224:
      ReduceToFixedLevels(rows, 7, 8, 4, out);
      break;
    case ReductionMethod::kFixed216:
      ReduceToFixedLevels(rows, 6, 6, 6, out);
      break;
    case ReductionMethod::kChannelRamps:
      ReduceToChannelRamps(rows, out);
      break;
    case ReductionMethod::kGrey:
      ReduceToGrey(rows, out);
      break;
  }
  return out;
}

}  // namespace tilvex
