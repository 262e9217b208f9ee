// The two record players of the metafile kind and what they share: the
// table of graphics objects the records create and select, and bitmaps
// taken out of records.
#ifndef TILVEX_PICTURE_METAFILE_PLAY_H_
#define TILVEX_PICTURE_METAFILE_PLAY_H_

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "picture/metafile/metafile_dc.h"
#include "picture/picture.h"
#include "picture/raster.h"

namespace tilvex {

struct GdiObject {
  // kOther stands for palettes and other objects that take a slot of the
  // table but do not change the drawing.
  enum class Kind { kNone, kPen, kBrush, kFont, kRegion, kOther };
  Kind kind = Kind::kNone;
  PenState pen;
  BrushState brush;
  FontState font;
  std::vector<RectD> region;  // logical units

  static GdiObject Other() {
    GdiObject object;
    object.kind = Kind::kOther;
    return object;
  }
};

// A player's handlers indexed by record number, made from its list of
// {number, play} entries: looked up by index, as a metafile can hold
// millions of records.
template <std::size_t kCount, typename Entry, std::size_t kEntries>
auto HandlersByNumber(const Entry (&entries)[kEntries]) {
  std::array<decltype(Entry::play), kCount> by_number{};
  for (const Entry& entry : entries) by_number[entry.number] = entry.play;
  return by_number;
}

// Makes the selected object current in the drawing state.
void SelectGdiObject(const GdiObject& object, DcState& state);

// A bitmap of a record: its rows top row first at 32 bits per pixel (the
// fourth byte the opacity of a 32-bit source, else 255), and whether the
// file stored it bottom row first, as source coordinates then count from
// the bottom.
struct RecordBitmap {
  Raster image;
  bool bottom_up = true;
  // The source rectangle of a record that counts rows from the bottom of
  // a bottom-up bitmap, in the image's top-down rows.
  Rect SourceRect(std::int64_t x, std::int64_t y_from_bottom, std::int64_t width,
                  std::int64_t height) const;
};

// Decodes the bitmap whose header and colour table are `info` and whose
// pixels are `bits`, charging its pixels to the surface's budget; none
// when it cannot be drawn (the record is skipped). A bitmap stands for no
// more pixels than its bytes can hold: of uncompressed rows, those present
// are taken, and run-length data may claim at most 256 pixels per byte.
std::optional<RecordBitmap> DecodeRecordBitmap(ByteSpan info, ByteSpan bits,
                                               MetafileSurface& surface);
// The same for a bitmap whose pixels follow its colour table.
std::optional<RecordBitmap> DecodePackedRecordBitmap(ByteSpan dib, MetafileSurface& surface);

// A colour of a record with the flag byte dropped.
inline Color RecordColor(std::uint32_t colorref) { return colorref & 0x00FFFFFF; }

// The work of taking in one record of `bytes` (dispatch, state copies,
// its parameters), charged by both players before the record is played.
inline std::int64_t RecordWork(std::uint64_t bytes) {
  return 16 + static_cast<std::int64_t>(bytes / 4);
}

// Plays the records of a Windows metafile, starting after its header.
void PlayWindowsRecords(ByteSpan records, int object_count, MetafileDc& dc);
// Plays the records of an enhanced metafile, header record included.
void PlayEnhancedRecords(ByteSpan file, int handle_count, MetafileDc& dc);

}  // namespace tilvex

#endif  // TILVEX_PICTURE_METAFILE_PLAY_H_
