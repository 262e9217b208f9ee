// The records of an enhanced metafile: a 32-bit type, a 32-bit size in
// bytes (a multiple of 4, the eight bytes of type and size included), and
// 32-bit parameters; bitmaps and strings sit at offsets from the record's
// start.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "picture/byte_reader.h"
#include "picture/metafile/metafile_play.h"
#include "picture/metafile/metafile_text.h"

namespace tilvex {
namespace {

// Plays the records of an enhanced metafile against a MetafileDc. PlayEnhancedRecords walks the
// file by each record's own size, wraps its bytes in a Record and hands it to EmfPlayer, whose
// table picks a handler by type. Two kinds of state last between records: the drawing state inside
// the MetafileDc, and the table of pens, brushes and fonts that later records select by index. A
// handler must check the record's length before it reads fields, because the field readers do no
// checking; a record that is too short is skipped and play goes on.
enum EmfType : std::uint32_t {
  kPolyBezier = 2,
  kPolygon = 3,
  kPolyline = 4,
  kPolyBezierTo = 5,
  kPolylineTo = 6,
  kPolyPolyline = 7,
  kPolyPolygon = 8,
  kSetWindowExtEx = 9,
  kSetWindowOrgEx = 10,
  kSetViewportExtEx = 11,
  kSetViewportOrgEx = 12,
  kEof = 14,
  kSetPixelV = 15,
  kSetMapMode = 17,
  kSetBkMode = 18,
  kSetPolyFillMode = 19,
  kSetTextAlign = 22,
  kSetTextColor = 24,
  kSetBkColor = 25,
  kMoveToEx = 27,
  kIntersectClipRect = 30,
  kScaleViewportExtEx = 31,
  kScaleWindowExtEx = 32,
  kSaveDc = 33,
  kRestoreDc = 34,
  kSetWorldTransform = 35,
  kModifyWorldTransform = 36,
  kSelectObject = 37,
  kCreatePen = 38,
  kCreateBrushIndirect = 39,
  kDeleteObject = 40,
  kEllipse = 42,
  kRectangle = 43,
  kRoundRect = 44,
  kArc = 45,
  kChord = 46,
  kPie = 47,
  kCreatePalette = 49,
  kExtFloodFill = 53,
  kLineTo = 54,
  kArcTo = 55,
  kSetArcDirection = 57,
  kBeginPath = 59,
  kEndPath = 60,
  kCloseFigure = 61,
  kFillPath = 62,
  kStrokeAndFillPath = 63,
  kStrokePath = 64,
  kSelectClipPath = 67,
  kAbortPath = 68,
  kFillRgn = 71,
  kPaintRgn = 74,
  kExtSelectClipRgn = 75,
  kBitBlt = 76,
  kStretchBlt = 77,
  kSetDiBitsToDevice = 80,
  kStretchDiBits = 81,
  kExtCreateFontIndirectW = 82,
  kExtTextOutA = 83,
  kExtTextOutW = 84,
  kPolyBezier16 = 85,
  kPolygon16 = 86,
  kPolyline16 = 87,
  kPolyBezierTo16 = 88,
  kPolylineTo16 = 89,
  kPolyPolyline16 = 90,
  kPolyPolygon16 = 91,
  kCreateMonoBrush = 93,
  kCreateDibPatternBrushPt = 94,
  kExtCreatePen = 95,
  kSetTextCharacterExtra = 99,
  kAlphaBlend = 114,
  // Sizes the lookup table in HandlerOf. A handled type with a higher number has to become the new
  // last type, or its entry would fall outside the array.
  kLastType = kAlphaBlend,
};

// This bit in an object index marks a stock object. The remaining bits are its number, so
// 0x80000005 is stock object 5, the null brush.
constexpr std::uint32_t kStockObject = 0x80000000;
constexpr int kEtoOpaque = 2;
constexpr int kEtoClipped = 4;
constexpr int kEtoGlyphIndex = 0x10;
// With this option the advances are pairs of x and y, 8 bytes per character instead of 4.
constexpr int kEtoPdy = 0x2000;
constexpr std::uint32_t kSrcCopy = 0x00CC0020;

// One record, its fields read at byte offsets from its start.
class Record {
 public:
  explicit Record(ByteSpan bytes) : bytes_(bytes) {}
  std::size_t Size() const { return bytes_.size(); }
  bool Has(std::size_t bytes) const { return bytes_.size() >= bytes; }
  // Nothing here checks `at`. The caller must have called Has with at least `at` + 4, or have
  // taken the bytes from Part with a size that covers the read. The same holds for the other field
  // readers.
  std::int32_t S(std::size_t at) const { return LoadS32(&bytes_[at]); }
  std::uint32_t U(std::size_t at) const { return LoadU32(&bytes_[at]); }
  // Reinterprets the 32 bits, so the result can be an infinity or not a number. XformAt passes
  // such values through RecordTransform, which rejects them.
  float F(std::size_t at) const { return std::bit_cast<float>(U(at)); }
  PointD Point(std::size_t at) const { return {double(S(at)), double(S(at + 4))}; }
  // Two signed 16-bit values in 4 bytes, x first, where Point takes 8 bytes.
  PointD Point16(std::size_t at) const {
    return {double(LoadS16(&bytes_[at])), double(LoadS16(&bytes_[at + 2]))};
  }
  // Takes left, top, right, bottom as they stand in the record. The edges are not put in order, so
  // right can be less than left.
  RectD Box(std::size_t at) const {
    return {double(S(at)), double(S(at + 4)), double(S(at + 8)), double(S(at + 12))};
  }
  // `size` bytes at the offset the record gives, or none when they lie
  // outside it.
  std::optional<ByteSpan> Part(std::uint64_t offset, std::uint64_t size) const {
    // The first test keeps the subtraction in the second from wrapping below zero. In a 100-byte
    // record, offset 90 with size 20 gives none because only 10 bytes are left, while offset 100
    // with size 0 gives an empty part.
    if (offset > bytes_.size() || size > bytes_.size() - offset) return std::nullopt;
    return bytes_.subspan(offset, size);
  }

 private:
  ByteSpan bytes_;
};

class EmfPlayer {
 public:
  // The object table gets its full size here and does not grow afterwards, so pointers from Slot
  // stay valid while a handler uses them.
  EmfPlayer(MetafileDc& dc, int handle_count) : dc_(dc), objects_(handle_count) {}
  // Returns false at the end-of-file record.
  bool Play(std::uint32_t type, const Record& r);

 private:
  DcState& S() { return dc_.State(); }
  // Null for an index past the table. Creation records then store nothing, and selecting or
  // deleting such an index does nothing.
  GdiObject* Slot(std::uint32_t index) {
    return index < objects_.size() ? &objects_[index] : nullptr;
  }
  // The XFORM at `at`; none when an entry is not a finite number.
  std::optional<Affine> XformAt(const Record& r, std::size_t at) const {
    return RecordTransform(
        {r.F(at), r.F(at + 4), r.F(at + 8), r.F(at + 12), r.F(at + 16), r.F(at + 20)});
  }
  // Points of a poly record: bounds, count, then the points (32- or
  // 16-bit); none when the record is too short for them.
  std::optional<Contour> PolyPoints(const Record& r, bool small) const;
  std::optional<std::vector<Contour>> PolyPolyPoints(const Record& r, bool small) const;
  std::vector<RectD> RegionRects(const Record& r, std::size_t at, std::uint32_t size) const;
  void SelectStock(std::uint32_t id);

  // What a record of one type does; each takes the record's type, so that
  // the types one handler serves can differ in their details.
  using Handler = void (EmfPlayer::*)(std::uint32_t type, const Record& r);
  // Null for a type that has no handler; Play passes such a record over.
  static Handler HandlerOf(std::uint32_t type);

  void Poly(std::uint32_t type, const Record& r);
  void PolyPoly(std::uint32_t type, const Record& r);
  void Shape(std::uint32_t type, const Record& r);
  void ArcRecord(std::uint32_t type, const Record& r);
  void Line(std::uint32_t type, const Record& r);
  void Pixel(std::uint32_t type, const Record& r);
  void FloodFill(std::uint32_t type, const Record& r);
  void RegionFill(std::uint32_t type, const Record& r);
  void PathDrawing(std::uint32_t type, const Record& r);
  void Text(std::uint32_t type, const Record& r);
  void Bitmap(std::uint32_t type, const Record& r);
  void Clip(std::uint32_t type, const Record& r);
  void ClipRegion(std::uint32_t type, const Record& r);
  void CreatePen(std::uint32_t type, const Record& r);
  void ExtCreatePen(std::uint32_t type, const Record& r);
  void CreateBrush(std::uint32_t type, const Record& r);
  void PatternBrush(std::uint32_t type, const Record& r);
  void CreatePalette(std::uint32_t type, const Record& r);
  void CreateFont(std::uint32_t type, const Record& r);
  void SelectObject(std::uint32_t type, const Record& r);
  void DeleteObject(std::uint32_t type, const Record& r);
  void PathBracket(std::uint32_t type, const Record& r);
  void Mapping(std::uint32_t type, const Record& r);
  void ScaleExtent(std::uint32_t type, const Record& r);
  void DrawingMode(std::uint32_t type, const Record& r);
  void MoveTo(std::uint32_t type, const Record& r);
  void SaveRestore(std::uint32_t type, const Record& r);
  void SetWorldTransform(std::uint32_t type, const Record& r);
  void ModifyWorldTransform(std::uint32_t type, const Record& r);

  MetafileDc& dc_;
  std::vector<GdiObject> objects_;
};

// The count at byte 24 comes from the file, so it is held against the bytes present before any
// memory is reserved. With 16-bit points, a 48-byte record has room for (48 - 28) / 4 = 5 points;
// a count of 6 gives none, not a shortened figure.
std::optional<Contour> EmfPlayer::PolyPoints(const Record& r, bool small) const {
  if (!r.Has(28)) return std::nullopt;
  const std::size_t step = small ? 4 : 8;
  std::uint64_t count = r.U(24);
  if (count > (r.Size() - 28) / step) return std::nullopt;
  Contour points;
  points.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    points.push_back(small ? r.Point16(28 + i * step) : r.Point(28 + i * step));
  }
  return points;
}

// Layout: bounds, number of figures at 24, total points at 28, one count per figure from 32, then
// the points of all figures in one run. None when the counts do not fit the record or the total.
std::optional<std::vector<Contour>> EmfPlayer::PolyPolyPoints(const Record& r, bool small) const {
  if (!r.Has(32)) return std::nullopt;
  const std::size_t step = small ? 4 : 8;
  std::uint64_t polys = r.U(24), total = r.U(28);
  // Checked before `at` is computed from it: the array of counts has to lie inside the record,
  // otherwise the subtraction for the points below could wrap.
  if (polys > (r.Size() - 32) / 4) return std::nullopt;
  std::size_t at = 32 + polys * 4;
  if (total > (r.Size() - at) / step) return std::nullopt;
  std::vector<Contour> contours;
  std::uint64_t used = 0;
  for (std::size_t k = 0; k < polys; ++k) {
    std::uint64_t count = r.U(32 + 4 * k);
    // Holds each figure to the points still left of the total, which is known to fit the record.
    // With a total of 10 and counts of 6 and 5, the second fails because 5 > 10 - 6. Counts that
    // add up to less than the total are accepted and the spare points ignored.
    if (count > total - used) return std::nullopt;
    Contour c;
    c.reserve(count);
    // `at` runs on from one figure to the next and is not reset.
    for (std::size_t i = 0; i < count; ++i, at += step) {
      c.push_back(small ? r.Point16(at) : r.Point(at));
    }
    used += count;
    contours.push_back(std::move(c));
  }
  return contours;
}

std::vector<RectD> EmfPlayer::RegionRects(const Record& r, std::size_t at,
                                          std::uint32_t size) const {
  // RGNDATAHEADER: size (32), type, count, region size, bounds; then the
  // rectangles.
  std::vector<RectD> rects;
  // `size` comes from the record, so a region reaching past the record's end yields no rectangles.
  // Callers cannot tell that from an empty region.
  auto data = r.Part(static_cast<std::uint32_t>(at), size);
  if (!data || data->size() < 32) return rects;
  Record region(*data);
  std::uint64_t count = region.U(8);
  // A count larger than the data is cut down instead of refused: 64 bytes of region data hold at
  // most (64 - 32) / 16 = 2 rectangles, whatever the header says.
  count = std::min<std::uint64_t>(count, (data->size() - 32) / 16);
  for (std::size_t i = 0; i < count; ++i) rects.push_back(region.Box(32 + 16 * i));
  return rects;
}

// Stock objects have fixed numbers and live outside the object table, so they need no creation
// record. Numbers not handled here leave the state as it was.
void EmfPlayer::SelectStock(std::uint32_t id) {
  DcState& s = S();
  static constexpr Color kBrushColors[5] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
  // 0 to 4 are the solid brushes from white to black, and the number indexes the colour table
  // directly.
  if (id <= 4) {
    s.brush = BrushState{kBrushSolid, 0, kBrushColors[id], nullptr};
  } else if (id == 5) {
    s.brush = BrushState{kBrushNull, 0, 0, nullptr};
  } else if (id == 6 || id == 7) {
    s.pen = PenState{kPenSolid, 0, id == 6 ? kWhite : kBlack};
  } else if (id == 8) {
    s.pen = PenState{kPenNull, 0, kBlack};
  } else if (id >= 10 && id <= 17 && id != 15) {
    s.font = FontState{};
  }
}

void EmfPlayer::PatternBrush(std::uint32_t, const Record& r) {
  // ihBrush, iUsage, offBmi, cbBmi, offBits, cbBits
  if (!r.Has(32)) return;
  GdiObject* slot = Slot(r.U(8));
  if (!slot) return;
  GdiObject brush;
  brush.kind = GdiObject::Kind::kBrush;
  // The brush starts as a solid mid-grey one. If the bitmap cannot be had, because it lies outside
  // the record, uses palette indices or does not decode, the slot still receives this grey brush,
  // so that a later selection finds a brush there.
  brush.brush.color = 0x808080;
  auto info = r.Part(r.U(16), r.U(20));
  auto bits = r.Part(r.U(24), r.U(28));
  if (info && bits && r.U(12) == 0) {
    if (auto bitmap = DecodeRecordBitmap(*info, *bits, dc_.Surface())) {
      brush.brush.style = kBrushPattern;
      // Shared ownership lets the pattern outlive its slot: a state that selected the brush keeps
      // the raster after the object is deleted or replaced.
      brush.brush.pattern = std::make_shared<const Raster>(std::move(bitmap->image));
    }
  }
  *slot = std::move(brush);
}

// Brings five record types to one source rectangle, destination and raster operation. The first
// branch reads the two device-independent bitmap records, the second the three blits, and the
// decoding and drawing at the end are common to both.
void EmfPlayer::Bitmap(std::uint32_t type, const Record& r) {
  std::uint32_t rop = kSrcCopy;
  RectD dest;
  std::uint32_t off_bmi, cb_bmi, off_bits, cb_bits, usage;
  // 32-bit fields whose sums are taken in 64 bits.
  std::int64_t src_x, src_y, src_w, src_h;
  bool counts_from_bottom = false;
  bool alpha = false;
  int constant_alpha = 255;
  if (type == kStretchDiBits || type == kSetDiBitsToDevice) {
    if (!r.Has(type == kStretchDiBits ? 80 : 76)) return;
    src_x = r.S(32), src_y = r.S(36), src_w = r.S(40), src_h = r.S(44);
    off_bmi = r.U(48), cb_bmi = r.U(52), off_bits = r.U(56), cb_bits = r.U(60), usage = r.U(64);
    double w = src_w, h = src_h;
    // The commas keep all three assignments under the `if`. Only the stretching record has its own
    // raster operation and destination size; the other is a plain copy at the source's size.
    if (type == kStretchDiBits) rop = r.U(68), w = r.S(72), h = r.S(76);
    dest = {double(r.S(24)), double(r.S(28)), r.S(24) + w, r.S(28) + h};
    // These two records measure the source's y from the bottom edge of the bitmap, so SourceRect
    // has to convert it once the bitmap is decoded.
    counts_from_bottom = true;
  } else {
    // BitBlt, StretchBlt and AlphaBlend share their first fields.
    if (!r.Has(type == kBitBlt ? 100 : 108)) return;
    dest = {double(r.S(24)), double(r.S(28)), double(r.S(24)) + r.S(32), double(r.S(28)) + r.S(36)};
    rop = r.U(40);
    src_x = r.S(44), src_y = r.S(48);
    usage = r.U(80), off_bmi = r.U(84), cb_bmi = r.U(88), off_bits = r.U(92), cb_bits = r.U(96);
    // A plain blit has no source size of its own: it reuses the destination's, read from bytes 32
    // and 36. The two longer records carry theirs at bytes 100 and 104.
    src_w = type == kBitBlt ? r.S(32) : r.S(100);
    src_h = type == kBitBlt ? r.S(36) : r.S(104);
    if (type == kAlphaBlend) {
      // For an alpha blend the field at byte 40 holds blend parameters, not a raster operation.
      // Bits 16 to 23 are the constant opacity: 0x01800000 gives 0x80, or 128. It must be read
      // before `rop` is overwritten below.
      constant_alpha = (rop >> 16) & 0xFF;
      alpha = true;
      rop = kSrcCopy;
    }
    if (cb_bmi == 0) {  // no source: a fill with the brush
      // Without a bitmap an alpha blend has nothing to blend, so it draws nothing.
      if (!alpha) dc_.PatBlt(dest, rop);
      return;
    }
  }
  if (usage != 0) return;  // colours given as palette indices
  auto info = r.Part(off_bmi, cb_bmi);
  auto bits = r.Part(off_bits, cb_bits);
  if (!info || !bits) return;
  std::optional<RecordBitmap> bitmap = DecodeRecordBitmap(*info, *bits, dc_.Surface());
  if (!bitmap) return;
  // Reads the field from the record again because `rop` has been replaced by now. Bit 24 says that
  // the pixels carry their own opacity.
  if (alpha && ((r.U(40) >> 24) & 1) == 0) {
    // Without per-pixel opacity the whole bitmap takes the constant one.
    for (int y = 0; y < bitmap->image.Height(); ++y) {
      std::uint8_t* row = bitmap->image.MutableRow(y);
      for (int x = 0; x < bitmap->image.Width(); ++x) row[4 * x + 3] = 255;
    }
  }
  Rect source = counts_from_bottom ? bitmap->SourceRect(src_x, src_y, src_w, src_h)
                                   : Rect::FromOriginAndSize(src_x, src_y, src_w, src_h);
  dc_.DrawBitmap(bitmap->image, source, dest, rop, alpha, constant_alpha);
}

void EmfPlayer::Text(std::uint32_t type, const Record& r) {
  const bool wide = type == kExtTextOutW;
  // bounds, graphics mode, x and y scale, then the text: reference point,
  // character count, string offset, options, rectangle, offset of the
  // advances.
  if (!r.Has(76)) return;
  PointD origin = r.Point(36);
  std::uint32_t count = r.U(44);
  std::uint32_t options = r.U(52);
  // With this option the 16-bit values are not characters, so decoding them as text would draw the
  // wrong letters.
  if (options & kEtoGlyphIndex) return;  // glyph numbers of a font we do not have
  const std::uint64_t unit = wide ? 2 : 1;
  // A character takes at least one byte, so a count above the record's size cannot be right.
  if (count > r.Size()) return;
  auto chars = r.Part(r.U(48), count * unit);
  if (!chars) return;
  // Single-byte text is decoded with the charset of the font selected at this moment, so the order
  // of select and text records matters.
  std::u32string text = wide ? DecodeUtf16Text(chars->data(), count)
                             : DecodeSingleByteText(chars->data(), count, S().font.charset);
  std::vector<double> advances;
  const std::uint64_t per_char = options & kEtoPdy ? 8 : 4;
  // Offset 0 means there are no advances. It needs its own test, since Part would accept it and
  // the record's header would be read as distances. When the array is missing or does not fit,
  // `advances` stays empty and the text is still drawn.
  if (auto dx = r.Part(r.U(72), count * per_char); dx && r.U(72) != 0) {
    Record values(*dx);
    // Takes the first value of each entry. With 8-byte pairs that is the x advance; the y advance
    // is passed over.
    for (std::uint32_t i = 0; i < count; ++i) advances.push_back(values.S(i * per_char));
  }
  std::optional<RectD> rect;
  // The rectangle is handed on only when an option uses it; otherwise its bytes in the record are
  // ignored.
  if (options & (kEtoOpaque | kEtoClipped)) rect = r.Box(56);
  dc_.Text(origin, text, advances, rect, (options & kEtoOpaque) != 0, (options & kEtoClipped) != 0);
}

// Drawing records.

void EmfPlayer::Poly(std::uint32_t type, const Record& r) {
  const bool small = type >= kPolyBezier16;
  auto points = PolyPoints(r, small);
  if (!points) return;
  // The 16-bit types follow the same order as the 32-bit ones, 83 higher, so one subtraction maps
  // them: 86 (kPolygon16) becomes 3 (kPolygon), and 89 becomes 6.
  const std::uint32_t kind = small ? type - (kPolyBezier16 - kPolyBezier) : type;
  if (kind == kPolyBezier || kind == kPolyBezierTo) {
    dc_.PolyBezier(*points, kind == kPolyBezierTo);
  } else if (kind == kPolygon) {
    dc_.Polygon({*points});
  } else if (kind == kPolyline) {
    dc_.Polyline(*points);
  } else {
    dc_.PolylineTo(*points);
  }
}

void EmfPlayer::PolyPoly(std::uint32_t type, const Record& r) {
  const bool small = type == kPolyPolyline16 || type == kPolyPolygon16;
  auto contours = PolyPolyPoints(r, small);
  if (!contours) return;
  if (type == kPolyPolygon || type == kPolyPolygon16) {
    // The figures go down in one call, so that they are filled together and the fill mode decides
    // about overlaps and holes. Polylines have no fill and can be drawn one by one.
    dc_.Polygon(*contours);
  } else {
    for (const Contour& c : *contours) dc_.Polyline(c);
  }
}

void EmfPlayer::Shape(std::uint32_t type, const Record& r) {
  if (type == kRoundRect) {
    if (r.Has(32)) dc_.RoundRect(r.Box(8), r.S(24), r.S(28));
  } else if (type == kEllipse) {
    if (r.Has(24)) dc_.Ellipse(r.Box(8));
  } else if (r.Has(24)) {
    dc_.Rectangle(r.Box(8));
  }
}

void EmfPlayer::ArcRecord(std::uint32_t type, const Record& r) {
  if (!r.Has(40)) return;
  const ArcKind kind = type == kChord ? ArcKind::kChord
                       : type == kPie ? ArcKind::kPie
                                      : ArcKind::kArc;
  // The two points set where the curve starts and ends. Only kArcTo passes true for `to_current`;
  // the other three types leave the current point out of it.
  dc_.Arc(kind, r.Box(8), r.Point(24), r.Point(32), type == kArcTo);
}

void EmfPlayer::Line(std::uint32_t, const Record& r) {
  if (r.Has(16)) dc_.LineTo(r.Point(8));
}

void EmfPlayer::Pixel(std::uint32_t, const Record& r) {
  if (r.Has(20)) dc_.SetPixel(r.Point(8), RecordColor(r.U(16)));
}

void EmfPlayer::FloodFill(std::uint32_t, const Record& r) {
  // Mode 0 fills up to a border of the given colour; other modes fill the area that has that
  // colour.
  if (r.Has(24)) dc_.FloodFill(r.Point(8), RecordColor(r.U(16)), r.U(20) == 0);
}

void EmfPlayer::RegionFill(std::uint32_t type, const Record& r) {
  // bounds, region data size, (brush index,) region data
  const std::size_t data_at = type == kFillRgn ? 32 : 28;
  if (!r.Has(data_at)) return;
  // Stays null for kPaintRgn, which makes FillRectangles use the current brush.
  const BrushState* brush = nullptr;
  if (type == kFillRgn) {
    GdiObject* object = Slot(r.U(28));
    // An index out of range or a slot holding something other than a brush drops the record; it
    // does not fall back to the current brush.
    if (!object || object->kind != GdiObject::Kind::kBrush) return;
    brush = &object->brush;
  }
  dc_.FillRectangles(RegionRects(r, data_at, r.U(24)), brush);
}

void EmfPlayer::PathDrawing(std::uint32_t type, const Record&) {
  if (type == kFillPath) {
    dc_.FillPath();
  } else if (type == kStrokePath) {
    dc_.StrokePath();
  } else {
    dc_.StrokeAndFillPath();
  }
}

// Clipping records.

void EmfPlayer::Clip(std::uint32_t type, const Record& r) {
  if (type == kSelectClipPath) {
    dc_.SelectClipPath();
  } else if (r.Has(24)) {
    dc_.IntersectClip(r.Box(8));
  }
}

void EmfPlayer::ClipRegion(std::uint32_t, const Record& r) {
  // region data size, mode, region data in device units
  if (!r.Has(16)) return;
  const std::uint32_t mode = r.U(12);
  std::vector<RectD> rects = RegionRects(r, 16, r.U(8));
  if (rects.empty()) {
    if (mode == 5) dc_.SetDeviceClip(std::nullopt);  // RGN_COPY of no region
    return;
  }
  // The clip is a single rectangle, so a region is reduced to the box around its parts:
  // (0,0,10,10) and (20,20,30,30) give (0,0,30,30), the gap included.
  RectD box = rects.front();
  for (const RectD& b : rects) {
    box = {std::min(box.left, b.left), std::min(box.top, b.top), std::max(box.right, b.right),
           std::max(box.bottom, b.bottom)};
  }
  if (mode == 5 || mode == 1) dc_.SetDeviceClip(box);  // RGN_COPY, RGN_AND
}

// Object creation records.

void EmfPlayer::CreatePen(std::uint32_t, const Record& r) {
  // ihPen, style, width (x, y), colour
  if (!r.Has(28)) return;
  GdiObject* slot = Slot(r.U(8));
  if (!slot) return;
  GdiObject pen;
  pen.kind = GdiObject::Kind::kPen;
  // The mask keeps the line style and drops the other style bits. Only the x part of the width is
  // used.
  pen.pen = PenState{static_cast<int>(r.U(12) & 0x0F), double(r.S(16)), RecordColor(r.U(24))};
  *slot = std::move(pen);
}

void EmfPlayer::ExtCreatePen(std::uint32_t, const Record& r) {
  // ihPen, bitmap offsets and sizes, then style, width, brush style,
  // colour, hatch
  if (!r.Has(48)) return;
  GdiObject* slot = Slot(r.U(8));
  if (!slot) return;
  GdiObject pen;
  pen.kind = GdiObject::Kind::kPen;
  const std::uint32_t style = r.U(28);
  // Only a geometric pen has a width in logical units. Any other kind gets 0, which PenState takes
  // as one device pixel.
  const bool geometric = (style & 0x000F0000) == 0x00010000;
  pen.pen = PenState{static_cast<int>(style & 0x0F), geometric ? double(r.S(32)) : 0,
                     RecordColor(r.U(40))};
  // A pen whose brush is null draws nothing, whatever its line style says, so it becomes a null
  // pen.
  if (r.U(36) == kBrushNull) pen.pen.style = kPenNull;
  *slot = std::move(pen);
}

void EmfPlayer::CreateBrush(std::uint32_t, const Record& r) {
  // ihBrush, style, colour, hatch
  if (!r.Has(24)) return;
  GdiObject* slot = Slot(r.U(8));
  if (!slot) return;
  GdiObject brush;
  brush.kind = GdiObject::Kind::kBrush;
  const int style = static_cast<int>(r.U(12));
  // Styles above hatched have no pattern in this record, so style 3, for example, becomes a solid
  // brush in the record's colour.
  brush.brush = BrushState{style > kBrushHatched ? kBrushSolid : style, static_cast<int>(r.U(20)),
                           RecordColor(r.U(16)), nullptr};
  *slot = std::move(brush);
}

void EmfPlayer::CreatePalette(std::uint32_t, const Record& r) {
  if (!r.Has(12)) return;
  // Palettes are not used for drawing, but the slot is still filled, so that it no longer holds
  // whatever object was there before.
  if (GdiObject* slot = Slot(r.U(8))) *slot = GdiObject::Other();
}

void EmfPlayer::CreateFont(std::uint32_t, const Record& r) {
  // ihFont, then LOGFONTW: height, width, escapement, orientation,
  // weight, italic, underline, strike-out, charset, precisions,
  // quality, pitch and family, face name (32 UTF-16 units)
  if (!r.Has(104)) return;
  GdiObject* slot = Slot(r.U(8));
  if (!slot) return;
  GdiObject font;
  font.kind = GdiObject::Kind::kFont;
  FontState& f = font.font;
  // The sign is kept, since FontState tells character height from cell height by it.
  f.height = r.S(12);
  f.escapement = r.S(20);
  f.weight = r.S(28);
  // The length check above makes this part exist: 32 + 72 = 104. It holds eight single-byte fields
  // and then 64 bytes of face name.
  ByteSpan raw = *r.Part(32, 72);
  f.italic = raw[0] != 0;
  f.underline = raw[1] != 0;
  f.strike_out = raw[2] != 0;
  f.charset = raw[3];
  f.pitch_and_family = raw[7];
  // Stops at the terminating zero or after 32 units, so a name that fills the field without a
  // terminator is read whole and no further.
  for (std::size_t i = 8; i + 1 < raw.size(); i += 2) {
    char16_t c = LoadU16(&raw[i]);
    if (c == 0) break;
    // The face name is kept as ASCII; each other UTF-16 unit becomes one question mark, so a
    // character stored as a surrogate pair gives two.
    f.face.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  *slot = std::move(font);
}

// Object manipulation records.

void EmfPlayer::SelectObject(std::uint32_t, const Record& r) {
  if (!r.Has(12)) return;
  const std::uint32_t index = r.U(8);
  if (index & kStockObject) {
    SelectStock(index & ~kStockObject);
  } else if (GdiObject* object = Slot(index)) {
    SelectGdiObject(*object, S());
  }
}

void EmfPlayer::DeleteObject(std::uint32_t, const Record& r) {
  if (!r.Has(12)) return;
  // Only the table entry is cleared. DcState holds its pen, brush and font by value, so an object
  // that is still selected goes on being used for drawing.
  if (GdiObject* object = Slot(r.U(8))) *object = GdiObject{};
}

// Path bracket records.

void EmfPlayer::PathBracket(std::uint32_t type, const Record&) {
  if (type == kBeginPath) {
    dc_.BeginPath();
  } else if (type == kEndPath) {
    dc_.EndPath();
  } else if (type == kCloseFigure) {
    dc_.CloseFigure();
  } else {
    dc_.AbortPath();
  }
}

// State records.

void EmfPlayer::Mapping(std::uint32_t type, const Record& r) {
  DcState& s = S();
  if (type == kSetMapMode) {
    // The comma keeps the update under the length check together with the assignment.
    if (r.Has(12)) s.map_mode = static_cast<int>(r.U(8)), dc_.UpdateTransform();
    return;
  }
  if (!r.Has(16)) return;
  // The four records have the same layout, a pair of values at bytes 8 and 12, and differ only in
  // the field they set. The reference lets one assignment serve them all.
  PointD& target = type == kSetWindowExtEx     ? s.window_ext
                   : type == kSetWindowOrgEx   ? s.window_org
                   : type == kSetViewportExtEx ? s.viewport_ext
                                               : s.viewport_org;
  target = {double(r.S(8)), double(r.S(12))};
  // The transform is cached in the MetafileDc; without this call later points would still be
  // mapped by the old window and viewport.
  dc_.UpdateTransform();
}

void EmfPlayer::ScaleExtent(std::uint32_t type, const Record& r) {
  // Both divisors are tested before either axis is changed, so a bad record leaves the extent
  // whole instead of scaling x alone.
  if (!r.Has(24) || r.S(12) == 0 || r.S(20) == 0) return;
  PointD& ext = type == kScaleWindowExtEx ? S().window_ext : S().viewport_ext;
  // Multiplying first makes the whole expression floating point. An extent of 100 scaled by 1/2
  // gives 50, whereas dividing the two integers first would give 0. RecordCoordinate keeps
  // repeated scaling from growing without limit.
  ext.x = RecordCoordinate(ext.x * r.S(8) / r.S(12));
  ext.y = RecordCoordinate(ext.y * r.S(16) / r.S(20));
  dc_.UpdateTransform();
}

void EmfPlayer::DrawingMode(std::uint32_t type, const Record& r) {
  // One 32-bit value after type and size.
  if (!r.Has(12)) return;
  DcState& s = S();
  const std::uint32_t value = r.U(8);
  switch (type) {
    case kSetBkMode:
      s.opaque_background = value == 2;
      break;
    case kSetPolyFillMode:
      s.winding = value == 2;
      break;
    case kSetTextAlign:
      s.text_align = static_cast<int>(value);
      break;
    case kSetTextColor:
      s.text_color = RecordColor(value);
      break;
    case kSetBkColor:
      s.background_color = RecordColor(value);
      break;
    case kSetTextCharacterExtra:
      // Read again as signed, because the extra spacing may be negative to draw characters closer
      // together.
      s.char_extra = r.S(8);
      break;
    default:  // kSetArcDirection
      s.arc_clockwise = value == 2;
      break;
  }
}

void EmfPlayer::MoveTo(std::uint32_t, const Record& r) {
  if (r.Has(16)) dc_.MoveTo(r.Point(8));
}

void EmfPlayer::SaveRestore(std::uint32_t type, const Record& r) {
  if (type == kSaveDc) {
    dc_.Save();
  } else if (r.Has(12)) {
    // The depth is signed: -1 is the state saved last, and a positive number is an absolute level.
    dc_.Restore(r.S(8));
  }
}

// Transform records.

void EmfPlayer::SetWorldTransform(std::uint32_t, const Record& r) {
  if (!r.Has(32)) return;
  // A transform with an entry that is not finite is dropped, and the current one stays in force.
  if (auto x = XformAt(r, 8)) S().world = *x, dc_.UpdateTransform();
}

void EmfPlayer::ModifyWorldTransform(std::uint32_t, const Record& r) {
  if (!r.Has(36)) return;
  const std::optional<Affine> x = XformAt(r, 8);
  if (!x) return;
  DcState& s = S();
  // Stays none for an unknown mode or when the product is rejected; the world transform is then
  // left alone.
  std::optional<Affine> world;
  switch (r.U(32)) {
    case 1:  // MWT_IDENTITY
      world = Affine{};
      break;
    case 2:  // MWT_LEFTMULTIPLY
      // The order matters. With a world that doubles and a record that shifts by 10, x = 1 gives
      // (1 + 10) * 2 = 22 here, where the record's transform comes first, but 1 * 2 + 10 = 12 in
      // the right multiplication below.
      world = RecordTransform(x->Then(s.world));
      break;
    case 3:  // MWT_RIGHTMULTIPLY
      world = RecordTransform(s.world.Then(*x));
      break;
    case 4:  // MWT_SET
      world = x;
      break;
    default:
      break;
  }
  if (world) s.world = *world, dc_.UpdateTransform();
}

// Adding support for a record takes an entry in this list; a type without one is ignored, with no
// error.
EmfPlayer::Handler EmfPlayer::HandlerOf(std::uint32_t type) {
  // The records that draw or change what later ones draw, grouped as the
  // format's documentation groups them; the rest are passed over.
  struct RecordHandler {
    std::uint32_t type;
    Handler play;
  };
  static constexpr RecordHandler kHandlers[] = {
      // Bitmap records
      {kBitBlt, &EmfPlayer::Bitmap},
      {kStretchBlt, &EmfPlayer::Bitmap},
      {kSetDiBitsToDevice, &EmfPlayer::Bitmap},
      {kStretchDiBits, &EmfPlayer::Bitmap},
      {kAlphaBlend, &EmfPlayer::Bitmap},
      // Clipping records
      {kIntersectClipRect, &EmfPlayer::Clip},
      {kSelectClipPath, &EmfPlayer::Clip},
      {kExtSelectClipRgn, &EmfPlayer::ClipRegion},
      // Drawing records
      {kPolyBezier, &EmfPlayer::Poly},
      {kPolyBezier16, &EmfPlayer::Poly},
      {kPolyBezierTo, &EmfPlayer::Poly},
      {kPolyBezierTo16, &EmfPlayer::Poly},
      {kPolygon, &EmfPlayer::Poly},
      {kPolygon16, &EmfPlayer::Poly},
      {kPolyline, &EmfPlayer::Poly},
      {kPolyline16, &EmfPlayer::Poly},
      {kPolylineTo, &EmfPlayer::Poly},
      {kPolylineTo16, &EmfPlayer::Poly},
      {kPolyPolyline, &EmfPlayer::PolyPoly},
      {kPolyPolyline16, &EmfPlayer::PolyPoly},
      {kPolyPolygon, &EmfPlayer::PolyPoly},
      {kPolyPolygon16, &EmfPlayer::PolyPoly},
      {kEllipse, &EmfPlayer::Shape},
      {kRectangle, &EmfPlayer::Shape},
      {kRoundRect, &EmfPlayer::Shape},
      {kArc, &EmfPlayer::ArcRecord},
      {kChord, &EmfPlayer::ArcRecord},
      {kPie, &EmfPlayer::ArcRecord},
      {kArcTo, &EmfPlayer::ArcRecord},
      {kLineTo, &EmfPlayer::Line},
      {kSetPixelV, &EmfPlayer::Pixel},
      {kExtFloodFill, &EmfPlayer::FloodFill},
      {kFillRgn, &EmfPlayer::RegionFill},
      {kPaintRgn, &EmfPlayer::RegionFill},
      {kFillPath, &EmfPlayer::PathDrawing},
      {kStrokePath, &EmfPlayer::PathDrawing},
      {kStrokeAndFillPath, &EmfPlayer::PathDrawing},
      {kExtTextOutA, &EmfPlayer::Text},
      {kExtTextOutW, &EmfPlayer::Text},
      // Object creation records
      {kCreatePen, &EmfPlayer::CreatePen},
      {kExtCreatePen, &EmfPlayer::ExtCreatePen},
      {kCreateBrushIndirect, &EmfPlayer::CreateBrush},
      {kCreateMonoBrush, &EmfPlayer::PatternBrush},
      {kCreateDibPatternBrushPt, &EmfPlayer::PatternBrush},
      {kCreatePalette, &EmfPlayer::CreatePalette},
      {kExtCreateFontIndirectW, &EmfPlayer::CreateFont},
      // Object manipulation records
      {kSelectObject, &EmfPlayer::SelectObject},
      {kDeleteObject, &EmfPlayer::DeleteObject},
      // Path bracket records
      {kBeginPath, &EmfPlayer::PathBracket},
      {kEndPath, &EmfPlayer::PathBracket},
      {kCloseFigure, &EmfPlayer::PathBracket},
      {kAbortPath, &EmfPlayer::PathBracket},
      // State records
      {kSetWindowExtEx, &EmfPlayer::Mapping},
      {kSetWindowOrgEx, &EmfPlayer::Mapping},
      {kSetViewportExtEx, &EmfPlayer::Mapping},
      {kSetViewportOrgEx, &EmfPlayer::Mapping},
      {kSetMapMode, &EmfPlayer::Mapping},
      {kScaleViewportExtEx, &EmfPlayer::ScaleExtent},
      {kScaleWindowExtEx, &EmfPlayer::ScaleExtent},
      {kSetBkMode, &EmfPlayer::DrawingMode},
      {kSetPolyFillMode, &EmfPlayer::DrawingMode},
      {kSetTextAlign, &EmfPlayer::DrawingMode},
      {kSetTextColor, &EmfPlayer::DrawingMode},
      {kSetBkColor, &EmfPlayer::DrawingMode},
      {kSetTextCharacterExtra, &EmfPlayer::DrawingMode},
      {kSetArcDirection, &EmfPlayer::DrawingMode},
      {kMoveToEx, &EmfPlayer::MoveTo},
      {kSaveDc, &EmfPlayer::SaveRestore},
      {kRestoreDc, &EmfPlayer::SaveRestore},
      // Transform records
      {kSetWorldTransform, &EmfPlayer::SetWorldTransform},
      {kModifyWorldTransform, &EmfPlayer::ModifyWorldTransform},
  };
  // Looked up by type: a metafile can hold millions of records.
  static const auto kByType = [] {
    // The braces set every entry to null first, so types missing from the list have no handler.
    // The table is built once, on the first call, and then shared.
    std::array<Handler, kLastType + 1> by_type{};
    for (const RecordHandler& h : kHandlers) by_type[h.type] = h.play;
    return by_type;
  }();
  // The type comes straight from the file and may be any 32-bit number, so it is checked before it
  // is used as an index.
  return type < kByType.size() ? kByType[type] : nullptr;
}

bool EmfPlayer::Play(std::uint32_t type, const Record& r) {
  if (type == kEof) return false;
  if (const Handler play = HandlerOf(type)) (this->*play)(type, r);
  return true;
}

}  // namespace

// Ends at the end-of-file record, at a size that cannot be right, when fewer than 8 bytes are
// left, or when the surface's allowance is used up. What has been drawn by then stays, and the
// caller gets no sign of which it was.
void PlayEnhancedRecords(ByteSpan file, int handle_count, MetafileDc& dc) {
  EmfPlayer player(dc, handle_count);
  std::size_t pos = 0;
  // `pos` never passes the end, because each size is checked against the bytes left, so the
  // subtraction cannot wrap.
  while (file.size() - pos >= 8 && !dc.Surface().Exhausted()) {
    std::uint32_t type = LoadU32(&file[pos]);
    std::uint32_t size = LoadU32(&file[pos + 4]);
    // A record shorter than its own fields or longer than the file ends the
    // drawing: what follows cannot be found.
    if (size < 8 || size % 4 != 0 || size > file.size() - pos) break;
    // Charged before the record is played and whatever its type, so a long run of ignored records
    // also uses up the allowance and ends the loop.
    dc.Surface().Charge(RecordWork(size));
    if (!player.Play(type, Record(file.subspan(pos, size)))) break;
    // The size is at least 8 here, so every turn moves forward; a size of 0 would otherwise repeat
    // the same record.
    pos += size;
  }
}

}  // namespace tilvex
