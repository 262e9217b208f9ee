/*
 * Turns the bitmap of a metafile record into a 32-bit raster, and copies a selected pen, brush or
 * font into the drawing state. A packed bitmap is split into header and pixels, then takes the
 * same path as one given in two spans: sizes are checked against the header, the work is charged
 * to the surface, and then the pixels are decoded. A refused check and a thrown Error both come
 * back as an empty optional.
 */
#include <cstdlib>

#include "picture/bmp_format.h"
#include "picture/dib.h"
#include "picture/error.h"
#include "picture/limits.h"
#include "picture/metafile_play.h"

namespace tilvex {
namespace {

// Decoding a pixel and turning it into 32 bits, in units of work.
constexpr std::int64_t kWorkPerBitmapPixel = 2;
// Runs of 255 pixels take two bytes; a little more leaves room for rows
// that end early.
constexpr std::int64_t kMaxRunLengthPixelsPerByte = 256;

// The pixel bytes of an uncompressed bitmap that must be present, the last
// row's padding excepted; none for compressed data.
std::size_t UncompressedBytesNeeded(const DibLayout& layout) {
  if (layout.compression != kBmpRgb && layout.compression != kBmpBitFields) return 0;
  const std::size_t rows = static_cast<std::size_t>(std::abs(std::int64_t{layout.height}));
  // Three 24-bit pixels fill 9 bytes of a 12-byte stride, so two rows need 12 + 9 = 21 bytes.
  const std::size_t last_row =
      (static_cast<std::size_t>(layout.width) * layout.bits_per_pixel + 7) / 8;
  return RowStride(layout.width, layout.bits_per_pixel) * (rows - 1) + last_row;
}

}  // namespace

void SelectGdiObject(const GdiObject& object, DcState& state) {
  switch (object.kind) {
    case GdiObject::Kind::kPen:
      state.pen = object.pen;
      break;
    case GdiObject::Kind::kBrush:
      state.brush = object.brush;
      break;
    case GdiObject::Kind::kFont:
      state.font = object.font;
      break;
    default:
      break;
  }
}

Rect RecordBitmap::SourceRect(std::int64_t x, std::int64_t y_from_bottom, std::int64_t width,
                              std::int64_t height) const {
  // In a bottom-up image 100 rows high, 20 rows starting 10 from the bottom have their top at 100
  // - 10 - 20 = 70.
  std::int64_t top = bottom_up ? image.Height() - y_from_bottom - height : y_from_bottom;
  return Rect::FromOriginAndSize(x, top, width, height);
}

std::optional<RecordBitmap> DecodeRecordBitmap(ByteSpan info, ByteSpan bits,
                                               MetafileSurface& surface) {
  try {
    DibLayout layout = ReadDibLayout(info);
    if (layout.HeaderBytes() > info.size()) return std::nullopt;
    const std::int64_t area = std::int64_t{layout.width} * std::abs(std::int64_t{layout.height});
    if (std::size_t needed = UncompressedBytesNeeded(layout); needed != 0) {
      if (bits.size() < needed) return std::nullopt;
      // The minimum matters when the last row's padding is missing: bits is then shorter than
      // pixel_bytes, and first() may not ask for more than the span holds.
      bits = bits.first(std::min(bits.size(), layout.pixel_bytes));
    } else if (area / kMaxRunLengthPixelsPerByte > static_cast<std::int64_t>(bits.size())) {
      // At 1000 by 1000 pixels the quotient is 3906, so 3905 bytes are refused before any
      // decoding.
      return std::nullopt;
    }
    if (!surface.Afford(kWorkPerBitmapPixel * area)) return std::nullopt;
    Raster decoded = DecodeDib(info.first(layout.HeaderBytes()), bits);
    if (!decoded.HasPixels()) return std::nullopt;
    RecordBitmap bitmap;
    bitmap.bottom_up = layout.height > 0;
    // The fourth byte is taken as alpha only in this case; other bitmaps come out opaque. The
    // depth test also keeps the loop below from reading past the end of narrower rows.
    const bool keep_alpha = decoded.BitsPerPixel() == 32 && layout.compression == 0;
    bitmap.image.Allocate(decoded.Width(), decoded.Height(), 32);
    for (int y = 0; y < decoded.Height(); ++y) {
      std::uint8_t* out = bitmap.image.MutableRow(y);
      decoded.ConvertRowToBgrx(y, 0, decoded.Width(), out);
      const std::uint8_t* in = decoded.Row(y);
      for (int x = 0; x < decoded.Width(); ++x) out[4 * x + 3] = keep_alpha ? in[4 * x + 3] : 255;
    }
    return bitmap;
  } catch (const Error&) {
    // A bitmap the reader refuses leaves its record undrawn.
    return std::nullopt;
  }
}

std::optional<RecordBitmap> DecodePackedRecordBitmap(ByteSpan dib, MetafileSurface& surface) {
  try {
    DibLayout layout = ReadDibLayout(dib);
    if (layout.HeaderBytes() > dib.size()) return std::nullopt;
    return DecodeRecordBitmap(dib.first(layout.HeaderBytes()), dib.subspan(layout.HeaderBytes()),
                              surface);
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace tilvex
