// The BMP reader: the raster kind's LoadStream.
#include <memory>

#include "picture/bmp/bmp_format.h"
#include "picture/bmp/dib.h"
#include "picture/byte_reader.h"
#include "picture/error.h"
#include "picture/limits.h"
#include "picture/raster.h"

namespace tilvex {

BmpLayout ReadBmpLayout(ByteReader& in, std::size_t file_size, Holding holding) {
  const std::uint8_t* file_header = in.Take(kBmpFileHeaderSize);
  if (file_header[0] != 'B' || file_header[1] != 'M') Fail(Fault::kBitmapNotValid);
  const std::size_t pixel_offset = LoadU32(file_header + 10);
  BmpLayout layout;
  layout.dib = ReadDibLayout(in);
  // The pixels start where the file header says, when that is a place after
  // the colour table inside the file; otherwise right after the table.
  layout.pixels_at = in.Position();
  if (pixel_offset >= layout.pixels_at && pixel_offset < file_size) layout.pixels_at = pixel_offset;
  const std::size_t available = file_size - std::min(layout.pixels_at, file_size);
  // Uncompressed rows are all in place or the file was cut short: that is
  // known from the sizes alone, before a row is read, and said before any
  // limit is (no machine would open such a file). Sizes past any file's
  // are left to the limits.
  const std::uint64_t needed = layout.dib.RowBytesNeeded();
  if (available < needed && needed < (std::uint64_t{1} << 62)) {
    Fail(Fault::kCutShortOfDeclared,
         {.text = "BMP", .amount = file_size, .limit = layout.pixels_at + needed});
  }
  // Run-length pixels are decoded whole.
  CheckPictureSize(layout.dib.width, layout.dib.height,
                   layout.dib.RunLength() ? Holding::kWhole : holding);
  layout.data_size = layout.dib.PixelBytes(available);
  return layout;
}

void Raster::CheckHead(ByteSpan head, std::uint64_t file_size) {
  // The headers and colour table, checked as LoadStream checks them; a
  // head too short to hold them leaves the question to the whole file.
  ByteReader in(head);
  try {
    ReadBmpLayout(in, static_cast<std::size_t>(file_size));
  } catch (const Error&) {
    if (!in.RanOut()) throw;
  }
}

void Raster::LoadStream(ByteSpan bytes) {
  if (bytes.empty()) {
    Raster empty(bits_per_pixel_);
    *this = empty;
    NotifyChanged();
    return;
  }
  ByteReader in(bytes);
  BmpLayout layout;
  try {
    layout = ReadBmpLayout(in, bytes.size());
  } catch (const Error&) {
    // Headers or a colour table that run past the end: the file was cut.
    if (in.RanOut()) Fail(Fault::kCutShort, {.text = "BMP"});
    throw;
  }
  bool ended_early = false;
  *this = DecodeDib(layout.dib, bytes.subspan(layout.pixels_at, layout.data_size), &ended_early);
  if (ended_early) Fail(Fault::kCutShort, {.text = "BMP"});
  // An unchanged save writes the compressed file back as it was.
  if (layout.dib.RunLength()) {
    SetRetainedFileBytes(std::make_shared<const Bytes>(bytes.begin(), bytes.end()));
  }
  NotifyChanged();
}

}  // namespace tilvex
