#include "picture/dib.h"
#include "picture/error.h"
#include "picture/metafile_play.h"

namespace tilvex {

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

Rect RecordBitmap::SourceRect(int x, int y_from_bottom, int width, int height) const {
  int top = bottom_up ? image.Height() - y_from_bottom - height : y_from_bottom;
  return Rect{x, top, x + width, top + height};
}

std::optional<RecordBitmap> DecodeRecordBitmap(ByteSpan info, ByteSpan bits) {
  try {
    DibLayout layout = ReadDibLayout(info);
    if (layout.HeaderBytes() > info.size()) return std::nullopt;
    Raster decoded = DecodeDib(info.first(layout.HeaderBytes()), bits);
    if (!decoded.HasPixels()) return std::nullopt;
    RecordBitmap bitmap;
    bitmap.bottom_up = layout.height > 0;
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

std::optional<RecordBitmap> DecodePackedRecordBitmap(ByteSpan dib) {
  try {
    DibLayout layout = ReadDibLayout(dib);
    if (layout.HeaderBytes() > dib.size()) return std::nullopt;
    return DecodeRecordBitmap(dib.first(layout.HeaderBytes()), dib.subspan(layout.HeaderBytes()));
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace tilvex
