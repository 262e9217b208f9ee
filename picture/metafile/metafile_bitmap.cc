#include <algorithm>

#include "picture/bmp/dib.h"
#include "picture/byte_reader.h"
#include "picture/error.h"
#include "picture/limits.h"
#include "picture/metafile/metafile_play.h"

namespace tilvex {
namespace {

// Decoding a pixel and turning it into 32 bits, in units of work.
constexpr std::int64_t kWorkPerBitmapPixel = 2;
// Runs of 255 pixels take two bytes; a little more leaves room for rows
// that end early.
constexpr std::int64_t kMaxRunLengthPixelsPerByte = 256;

bool Uncompressed(const DibLayout& layout) {
  return layout.compression == kBmpRgb || layout.compression == kBmpBitFields;
}

// The rows of an uncompressed bitmap that `bytes` hold (the last one may
// lack its padding).
std::int64_t RowsPresent(const DibLayout& layout, std::size_t bytes) {
  const std::size_t stride = layout.Stride();
  const std::size_t row_bytes =
      (static_cast<std::size_t>(layout.width) * layout.bits_per_pixel + 7) / 8;
  return static_cast<std::int64_t>(bytes / stride + (bytes % stride >= row_bytes ? 1 : 0));
}

// Decodes the pixels `bits` of a bitmap laid out as `layout`; nullopt when
// they show nothing or cost more work than the budget has left.
std::optional<RecordBitmap> DecodeLaidOutBitmap(DibLayout layout, ByteSpan bits,
                                                MetafileSurface& surface) {
  if (layout.Empty()) return std::nullopt;
  // A bitmap beyond the limits fails here, before any work is charged, and
  // the sizes below cannot overflow.
  CheckedPixelAreaBytes(layout.width, layout.height, layout.bits_per_pixel);
  if (Uncompressed(layout)) {
    // Rows the record cuts off are not drawn, as when a record carries
    // only some scan lines: the bitmap is taken as the rows it holds,
    // the bottom ones of a bottom-up bitmap, the top ones of a top-down one.
    const std::int64_t present = RowsPresent(layout, bits.size());
    if (present == 0) return std::nullopt;
    layout.height = std::min(layout.height, present);
    bits = bits.first(std::min<std::size_t>(
        bits.size(), layout.Stride() * static_cast<std::size_t>(layout.height)));
  } else if (layout.width * layout.height / kMaxRunLengthPixelsPerByte >
             static_cast<std::int64_t>(bits.size())) {
    return std::nullopt;
  }
  if (!surface.Afford(kWorkPerBitmapPixel * layout.width * layout.height)) return std::nullopt;
  Raster decoded = DecodeDib(layout, bits);
  if (!decoded.HasPixels()) return std::nullopt;
  RecordBitmap bitmap;
  bitmap.bottom_up = !layout.top_down;
  const bool keep_alpha = decoded.BitsPerPixel() == 32 && layout.compression == kBmpRgb;
  bitmap.image.Allocate(decoded.Width(), decoded.Height(), 32);
  for (int y = 0; y < decoded.Height(); ++y) {
    std::uint8_t* out = bitmap.image.MutableRow(y);
    decoded.ConvertRowToBgrx(y, 0, decoded.Width(), out);
    const std::uint8_t* in = decoded.Row(y);
    for (int x = 0; x < decoded.Width(); ++x) out[4 * x + 3] = keep_alpha ? in[4 * x + 3] : 255;
  }
  return bitmap;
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
  std::int64_t top = bottom_up ? image.Height() - y_from_bottom - height : y_from_bottom;
  return Rect::FromOriginAndSize(x, top, width, height);
}

std::optional<RecordBitmap> DecodeRecordBitmap(ByteSpan info, ByteSpan bits,
                                               MetafileSurface& surface) {
  try {
    ByteReader in(info);
    return DecodeLaidOutBitmap(ReadDibLayout(in), bits, surface);
  } catch (const Error&) {
    // A bitmap the reader refuses leaves its record undrawn.
    return std::nullopt;
  }
}

std::optional<RecordBitmap> DecodePackedRecordBitmap(ByteSpan dib, MetafileSurface& surface) {
  try {
    ByteReader in(dib);
    DibLayout layout = ReadDibLayout(in);
    return DecodeLaidOutBitmap(std::move(layout), dib.subspan(in.Position()), surface);
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace tilvex
