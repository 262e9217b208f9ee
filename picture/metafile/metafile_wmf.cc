// The records of a Windows metafile: a 32-bit size in 16-bit words, a
// 16-bit function number, then the parameters, most of them 16-bit and
// many in the reverse of the order the drawing call takes them.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <queue>

#include "picture/byte_reader.h"
#include "picture/metafile/metafile_play.h"
#include "picture/metafile/metafile_text.h"

namespace tilvex {
namespace {

enum WmfFunction : std::uint16_t {
  kEof = 0x0000,
  kSaveDc = 0x001E,
  kRealizePalette = 0x0035,
  kCreatePalette = 0x00F7,
  kSetBkMode = 0x0102,
  kSetMapMode = 0x0103,
  kSetPolyFillMode = 0x0106,
  kSetTextCharExtra = 0x0108,
  kRestoreDc = 0x0127,
  kPaintRegion = 0x012B,
  kSelectClipRegion = 0x012C,
  kSelectObject = 0x012D,
  kSetTextAlign = 0x012E,
  kDibCreatePatternBrush = 0x0142,
  kDeleteObject = 0x01F0,
  kCreatePatternBrush = 0x01F9,
  kSetBkColor = 0x0201,
  kSetTextColor = 0x0209,
  kSetWindowOrg = 0x020B,
  kSetWindowExt = 0x020C,
  kOffsetWindowOrg = 0x020F,
  kLineTo = 0x0213,
  kMoveTo = 0x0214,
  kFillRegion = 0x0228,
  kSelectPalette = 0x0234,
  kCreatePenIndirect = 0x02FA,
  kCreateFontIndirect = 0x02FB,
  kCreateBrushIndirect = 0x02FC,
  kPolygon = 0x0324,
  kPolyline = 0x0325,
  kScaleWindowExt = 0x0410,
  kIntersectClipRect = 0x0416,
  kEllipse = 0x0418,
  kFloodFill = 0x0419,
  kRectangle = 0x041B,
  kSetPixel = 0x041F,
  kTextOut = 0x0521,
  kPolyPolygon = 0x0538,
  kExtFloodFill = 0x0548,
  kRoundRect = 0x061C,
  kPatBlt = 0x061D,
  kCreateRegion = 0x06FF,
  kArc = 0x0817,
  kPie = 0x081A,
  kChord = 0x0830,
  kBitBlt = 0x0922,
  kDibBitBlt = 0x0940,
  kExtTextOut = 0x0A32,
  kStretchBlt = 0x0B23,
  kDibStretchBlt = 0x0B41,
  kSetDibToDev = 0x0D33,
  kStretchDib = 0x0F43,
  // Sizes the lookup table in HandlerOf, so it must stay the highest number that has a handler; a
  // higher one would be written past the table's end.
  kLastFunction = kStretchDib,
};

constexpr int kEtoOpaque = 2;
constexpr int kEtoClipped = 4;

// The parameters of one record, read as 16-bit words.
class Params {
 public:
  // A view of bytes owned by the caller. The accessors that read words check nothing: a handler
  // must ask Has() for the highest word it uses before reading it.
  explicit Params(ByteSpan bytes) : bytes_(bytes) {}
  // An odd last byte is not counted as a word.
  std::size_t Words() const { return bytes_.size() / 2; }
  bool Has(std::size_t words) const { return Words() >= words; }
  int S(std::size_t i) const { return LoadS16(&bytes_[2 * i]); }
  unsigned U(std::size_t i) const { return LoadU16(&bytes_[2 * i]); }
  // `i` counts 16-bit words here as well, and the value covers words i and i + 1.
  std::uint32_t U32(std::size_t i) const { return LoadU32(&bytes_[2 * i]); }
  ByteSpan From(std::size_t word) const {
    return word * 2 <= bytes_.size() ? bytes_.subspan(word * 2) : ByteSpan{};
  }
  PointD Point(std::size_t i) const { return {double(S(i)), double(S(i + 1))}; }
  // A rectangle stored as bottom, right, top, left.
  RectD ReversedRect(std::size_t i) const {
    return {double(S(i + 3)), double(S(i + 2)), double(S(i + 1)), double(S(i))};
  }

 private:
  ByteSpan bytes_;
};

class WmfPlayer {
 public:
  // Every declared slot starts empty and is listed as free, so the first objects created are
  // numbered 0, 1, 2 and so on.
  WmfPlayer(MetafileDc& dc, int object_count) : dc_(dc), objects_(object_count) {
    for (int i = 0; i < object_count; ++i) free_.push(static_cast<unsigned>(i));
  }

  // Returns false at the end-of-file record.
  bool Play(std::uint16_t function, const Params& p);

 private:
  DcState& S() { return dc_.State(); }
  void AddObject(GdiObject object);
  // Null for a number outside the table or an emptied slot. The pointer must not be kept across
  // AddObject, which may grow the vector and move its elements.
  GdiObject* ObjectAt(unsigned index) {
    return index < objects_.size() && objects_[index].kind != GdiObject::Kind::kNone
               ? &objects_[index]
               : nullptr;
  }
  Contour Points(const Params& p, std::size_t first, std::size_t count) const;
  GdiObject RegionObject(const Params& p);

  // What a record of one function does; each takes the function number, so
  // that the functions one handler serves can differ in their details.
  using Handler = void (WmfPlayer::*)(std::uint16_t function, const Params& p);
  static Handler HandlerOf(std::uint16_t function);

  void Blit(std::uint16_t function, const Params& p);
  void PatBlt(std::uint16_t function, const Params& p);
  void Line(std::uint16_t function, const Params& p);
  void Shape(std::uint16_t function, const Params& p);
  void ArcRecord(std::uint16_t function, const Params& p);
  void Pixel(std::uint16_t function, const Params& p);
  void FloodFill(std::uint16_t function, const Params& p);
  void Poly(std::uint16_t function, const Params& p);
  void PolyPolygon(std::uint16_t function, const Params& p);
  void Text(std::uint16_t function, const Params& p);
  void RegionFill(std::uint16_t function, const Params& p);
  void CreatePen(std::uint16_t function, const Params& p);
  void CreateBrush(std::uint16_t function, const Params& p);
  void CreateFont(std::uint16_t function, const Params& p);
  void PatternBrush(std::uint16_t function, const Params& p);
  void CreatePalette(std::uint16_t function, const Params& p);
  void CreateRegion(std::uint16_t function, const Params& p);
  void SelectObject(std::uint16_t function, const Params& p);
  void DeleteObject(std::uint16_t function, const Params& p);
  void SelectClipRegion(std::uint16_t function, const Params& p);
  void SaveRestore(std::uint16_t function, const Params& p);
  void DrawingMode(std::uint16_t function, const Params& p);
  void Window(std::uint16_t function, const Params& p);
  void MoveTo(std::uint16_t function, const Params& p);
  void IntersectClip(std::uint16_t function, const Params& p);

  // Empties a slot of the table for the next new object.
  void FreeObject(unsigned index);

  MetafileDc& dc_;
  // Records name objects by their index here. A slot is of kind kNone exactly while its index is
  // in free_, and it is listed there once.
  std::vector<GdiObject> objects_;
  // The free slots of the table below its size, lowest first.
  std::priority_queue<unsigned, std::vector<unsigned>, std::greater<>> free_;
};

void WmfPlayer::AddObject(GdiObject object) {
  // A new object takes the lowest free slot of the table; a full table of
  // 65535 objects takes no more.
  if (!free_.empty()) {
    // Later records count on this numbering: with slots 0 to 3 in use and 2 then 1 deleted, the
    // next object becomes 1 and the one after it 2.
    objects_[free_.top()] = std::move(object);
    free_.pop();
  } else if (objects_.size() < 0xFFFF) {
    // The table may outgrow the declared count. The new slot is filled at once and so does not
    // enter free_.
    objects_.push_back(std::move(object));
  }
}

void WmfPlayer::FreeObject(unsigned index) {
  // Deleting an empty slot again must do nothing: its index would be listed twice, and two later
  // objects would be given the same slot.
  if (index >= objects_.size() || objects_[index].kind == GdiObject::Kind::kNone) return;
  objects_[index] = GdiObject{};
  free_.push(index);
}

// Reads 2 * count words from `first` unchecked, so the caller must have tested that the record
// holds them.
Contour WmfPlayer::Points(const Params& p, std::size_t first, std::size_t count) const {
  Contour points;
  points.reserve(count);
  for (std::size_t i = 0; i < count; ++i) points.push_back(p.Point(first + 2 * i));
  return points;
}

// Returns a region even when the record is cut short, holding the rectangles read up to there, so
// that the object still takes its number.
GdiObject WmfPlayer::RegionObject(const Params& p) {
  // nextInChain, objectType, objectCount (32 bits), regionSize, scanCount,
  // maxScan, bounding box, then the scans: count, top, bottom, count / 2
  // pairs of left and right, count again.
  GdiObject region;
  region.kind = GdiObject::Kind::kRegion;
  if (!p.Has(11)) return region;
  unsigned scans = p.U(5);
  std::size_t at = 11;
  for (unsigned s = 0; s < scans && p.Has(at + 3); ++s) {
    unsigned count = p.U(at);
    double top = p.S(at + 1), bottom = p.S(at + 2);
    // The coordinates and the repeated count must all be present; a scan that is cut off ends the
    // list, and the scans before it stay.
    if (!p.Has(at + 3 + count + 1)) break;
    // Testing k + 1 leaves out a left edge without a right one when the count is odd.
    for (unsigned k = 0; k + 1 < count; k += 2) {
      region.region.push_back({double(p.S(at + 3 + k)), top, double(p.S(at + 4 + k)), bottom});
    }
    // A scan with one pair has a count of 2 and takes 3 + 2 + 1 = 6 words, so the scan after the
    // first starts at word 17.
    at += 3 + count + 1;
  }
  return region;
}

// Brings both text records to one form before the drawing context gets them. ExtTextOut has its
// origin in front, and perhaps a rectangle and spacing; TextOut has only the string, with the
// origin behind it.
void WmfPlayer::Text(std::uint16_t function, const Params& p) {
  const bool extended = function == kExtTextOut;
  std::size_t count, text_word;
  PointD origin;
  int options = 0;
  std::optional<RectD> rect;
  if (extended) {
    if (!p.Has(4)) return;
    origin = {double(p.S(1)), double(p.S(0))};
    count = p.U(2);
    options = static_cast<int>(p.U(3));
    text_word = 4;
    // Either flag means that four more words stand before the string. They run left, top, right,
    // bottom, not reversed as in the shape records.
    if (options & (kEtoOpaque | kEtoClipped)) {
      if (!p.Has(8)) return;
      rect = RectD{double(p.S(4)), double(p.S(5)), double(p.S(6)), double(p.S(7))};
      text_word = 8;
    }
  } else {
    if (!p.Has(1)) return;
    count = p.U(0);
    text_word = 1;
    // The string is padded to a whole word: 5 bytes take 3 words, so y is at word 4 and x at word
    // 5.
    std::size_t after = text_word + (count + 1) / 2;
    if (!p.Has(after + 2)) return;
    origin = {double(p.S(after + 1)), double(p.S(after))};
  }
  ByteSpan text_bytes = p.From(text_word);
  // The count comes from the file and, for ExtTextOut, has not been compared with the record's
  // length until here.
  if (text_bytes.size() < count) return;
  std::u32string text = DecodeSingleByteText(text_bytes.data(), count, S().font.charset);
  std::vector<double> advances;
  if (extended) {
    std::size_t dx_word = text_word + (count + 1) / 2;
    // Spacing is taken only when there is a value for every byte of the string; otherwise the list
    // stays empty, never partly filled.
    if (p.Has(dx_word + count)) {
      for (std::size_t i = 0; i < count; ++i) advances.push_back(p.S(dx_word + i));
    }
  }
  dc_.Text(origin, text, advances, rect, (options & kEtoOpaque) != 0, (options & kEtoClipped) != 0);
}

void WmfPlayer::Blit(std::uint16_t function, const Params& p) {
  // The record holds no bitmap when it has only its fixed words: a fill
  // with the brush (the form older programs write for PatBlt).
  const std::size_t fixed = function >> 8;
  const bool stretch = function == kStretchBlt || function == kDibStretchBlt;
  if (function == kBitBlt || function == kStretchBlt || p.Words() <= fixed) {
    // BitBlt and StretchBlt always end in this branch, so those that carry a bitmap in the older
    // device format draw nothing.
    if (p.Words() != fixed || !p.Has(stretch ? 11 : 9)) return;
    std::size_t d = stretch ? 7 : 5;  // destination height, width, y, x
    // Width and height are added to the corner with their signs, so a negative one gives a
    // mirrored box.
    dc_.PatBlt({double(p.S(d + 3)), double(p.S(d + 2)), double(p.S(d + 3) + p.S(d + 1)),
                double(p.S(d + 2) + p.S(d))},
               p.U32(0));
    return;
  }
  // Records that get here are longer than their fixed words, so the first two words can be read
  // before the checks below.
  std::uint32_t rop = p.U32(0);
  std::int64_t src_h, src_w, src_y, src_x;
  int dst_h, dst_w, dst_y, dst_x;
  std::size_t dib_word;
  bool counts_from_bottom = false;
  switch (function) {
    case kDibBitBlt:
      if (!p.Has(8)) return;
      // This record has one size, used for both source and destination. In the stretching records
      // the two differ.
      src_y = p.S(2), src_x = p.S(3), dst_h = src_h = p.S(4), dst_w = src_w = p.S(5);
      dst_y = p.S(6), dst_x = p.S(7), dib_word = 8;
      break;
    case kDibStretchBlt:
      if (!p.Has(10)) return;
      src_h = p.S(2), src_w = p.S(3), src_y = p.S(4), src_x = p.S(5);
      dst_h = p.S(6), dst_w = p.S(7), dst_y = p.S(8), dst_x = p.S(9), dib_word = 10;
      break;
    case kStretchDib:
      if (!p.Has(11)) return;
      if (p.U(2) != 0) return;  // colours given as palette indices
      src_h = p.S(3), src_w = p.S(4), src_y = p.S(5), src_x = p.S(6);
      dst_h = p.S(7), dst_w = p.S(8), dst_y = p.S(9), dst_x = p.S(10), dib_word = 11;
      // The source y of this record and of SetDibToDev is counted from the bottom of the bitmap,
      // so the rectangle goes through SourceRect below.
      counts_from_bottom = true;
      break;
    default:  // kSetDibToDev: usage, scan count, start scan, then as below
      if (!p.Has(9)) return;
      if (p.U(0) != 0) return;
      // The record has no raster operation, and the words read as one above are its usage and scan
      // count. This value is the plain source copy.
      rop = 0x00CC0020;
      src_y = p.S(3), src_x = p.S(4), dst_h = src_h = p.S(5), dst_w = src_w = p.S(6);
      dst_y = p.S(7), dst_x = p.S(8), dib_word = 9;
      counts_from_bottom = true;
      break;
  }
  std::optional<RecordBitmap> bitmap = DecodePackedRecordBitmap(p.From(dib_word), dc_.Surface());
  if (!bitmap) return;
  Rect source = counts_from_bottom ? bitmap->SourceRect(src_x, src_y, src_w, src_h)
                                   : Rect::FromOriginAndSize(src_x, src_y, src_w, src_h);
  dc_.DrawBitmap(bitmap->image, source,
                 {double(dst_x), double(dst_y), double(dst_x + dst_w), double(dst_y + dst_h)}, rop);
}

// Bitmap records.

void WmfPlayer::PatBlt(std::uint16_t, const Params& p) {
  // Two words of raster operation, then height, width, y and x.
  if (!p.Has(6)) return;
  dc_.PatBlt({double(p.S(5)), double(p.S(4)), double(p.S(5) + p.S(3)), double(p.S(4) + p.S(2))},
             p.U32(0));
}

// Drawing records.

void WmfPlayer::Line(std::uint16_t, const Params& p) {
  if (p.Has(2)) dc_.LineTo({double(p.S(1)), double(p.S(0))});
}

void WmfPlayer::Shape(std::uint16_t function, const Params& p) {
  if (function == kRoundRect) {
    // The corner's height and width come first, which moves the rectangle to word 2; they are
    // passed on as width, then height.
    if (p.Has(6)) dc_.RoundRect(p.ReversedRect(2), p.S(1), p.S(0));
  } else if (function == kEllipse) {
    if (p.Has(4)) dc_.Ellipse(p.ReversedRect(0));
  } else if (p.Has(4)) {
    dc_.Rectangle(p.ReversedRect(0));
  }
}

void WmfPlayer::ArcRecord(std::uint16_t function, const Params& p) {
  if (!p.Has(8)) return;
  const ArcKind kind = function == kArc   ? ArcKind::kArc
                       : function == kPie ? ArcKind::kPie
                                          : ArcKind::kChord;
  // Words 2 and 3 hold the start point and words 0 and 1 the end point, each as y then x, so the
  // start is passed first.
  dc_.Arc(kind, p.ReversedRect(4), {double(p.S(3)), double(p.S(2))},
          {double(p.S(1)), double(p.S(0))});
}

void WmfPlayer::Pixel(std::uint16_t, const Params& p) {
  if (p.Has(4)) dc_.SetPixel({double(p.S(3)), double(p.S(2))}, RecordColor(p.U32(0)));
}

void WmfPlayer::FloodFill(std::uint16_t function, const Params& p) {
  // The older record always fills up to a border colour. The extended one begins with a mode word,
  // which shifts the rest by one; mode 0 means border and others fill the surface of that colour.
  if (function == kFloodFill) {
    if (p.Has(4)) dc_.FloodFill({double(p.S(3)), double(p.S(2))}, RecordColor(p.U32(0)), true);
  } else if (p.Has(5)) {
    dc_.FloodFill({double(p.S(4)), double(p.S(3))}, RecordColor(p.U32(1)), p.U(0) == 0);
  }
}

void WmfPlayer::Poly(std::uint16_t function, const Params& p) {
  // Points reads unchecked, so the count is tested here first: 3 points need 1 + 6 = 7 words.
  if (!p.Has(1) || !p.Has(1 + 2 * std::size_t{p.U(0)})) return;
  Contour points = Points(p, 1, p.U(0));
  if (function == kPolygon) {
    dc_.Polygon({points});
  } else {
    dc_.Polyline(points);
  }
}

void WmfPlayer::PolyPolygon(std::uint16_t, const Params& p) {
  if (!p.Has(1)) return;
  const std::size_t polygons = p.U(0);
  if (!p.Has(1 + polygons)) return;
  std::vector<Contour> contours;
  // All the counts come first, then the points of all polygons back to back. With counts 3 and 4
  // the points start at word 3 and the second polygon's at word 9.
  std::size_t at = 1 + polygons;
  for (std::size_t i = 0; i < polygons; ++i) {
    const std::size_t count = p.U(1 + i);
    // One polygon that is cut short drops the whole record, as nothing has been drawn yet.
    if (!p.Has(at + 2 * count)) return;
    contours.push_back(Points(p, at, count));
    at += 2 * count;
  }
  // The contours go in one call so that the fill rule sees them together and an inner one can
  // leave a hole.
  dc_.Polygon(contours);
}

void WmfPlayer::RegionFill(std::uint16_t function, const Params& p) {
  GdiObject* region = p.Has(1) ? ObjectAt(p.U(0)) : nullptr;
  if (!region || region->kind != GdiObject::Kind::kRegion) return;
  // PaintRegion names no brush and leaves this null; FillRegion must name an existing brush or
  // nothing is filled.
  const BrushState* brush = nullptr;
  if (function == kFillRegion) {
    GdiObject* b = p.Has(2) ? ObjectAt(p.U(1)) : nullptr;
    if (!b || b->kind != GdiObject::Kind::kBrush) return;
    brush = &b->brush;
  }
  dc_.FillRectangles(region->region, brush);
}

// Object records.

void WmfPlayer::CreatePen(std::uint16_t, const Params& p) {
  if (!p.Has(5)) return;
  GdiObject pen;
  pen.kind = GdiObject::Kind::kPen;
  // The low four bits hold the line style; flags for end caps and joins lie above them and are
  // dropped. The width is a point in the record, and only its x is used, which is why the colour
  // starts at word 3.
  pen.pen.style = p.U(0) & 0x0F;
  pen.pen.width = p.S(1);
  pen.pen.color = RecordColor(p.U32(3));
  AddObject(std::move(pen));
}

void WmfPlayer::CreateBrush(std::uint16_t, const Params& p) {
  if (!p.Has(4)) return;
  GdiObject brush;
  brush.kind = GdiObject::Kind::kBrush;
  brush.brush.style = static_cast<int>(p.U(0));
  brush.brush.color = RecordColor(p.U32(1));
  brush.brush.hatch = static_cast<int>(p.U(3));
  // A pattern style would need a bitmap, which this record does not carry, so styles beyond the
  // hatched one become solid in the record's colour.
  if (brush.brush.style > kBrushHatched) brush.brush.style = kBrushSolid;
  AddObject(std::move(brush));
}

void WmfPlayer::CreateFont(std::uint16_t, const Params& p) {
  if (!p.Has(9)) return;
  GdiObject font;
  font.kind = GdiObject::Kind::kFont;
  FontState& f = font.font;
  // From the sixth word on the fields are single bytes. The nine words checked above are 18 bytes,
  // so raw[17] is the last one sure to exist.
  ByteSpan raw = p.From(0);
  f.height = p.S(0);
  f.escapement = p.S(2);
  f.weight = p.S(4);
  f.italic = raw[10] != 0;
  f.underline = raw[11] != 0;
  f.strike_out = raw[12] != 0;
  f.charset = raw[13];
  f.pitch_and_family = raw[17];
  // The name ends at a zero byte, after 32 bytes or with the record, whichever comes first; no
  // terminator is required.
  for (std::size_t i = 18; i < raw.size() && i < 18 + 32 && raw[i] != 0; ++i) {
    f.face.push_back(static_cast<char>(raw[i]));
  }
  AddObject(std::move(font));
}

void WmfPlayer::PatternBrush(std::uint16_t function, const Params& p) {
  GdiObject brush;
  brush.kind = GdiObject::Kind::kBrush;
  brush.brush.color = 0x808080;  // what shows when the pattern cannot be read
  if (function == kDibCreatePatternBrush) {
    // Solid until a bitmap has been decoded, so that a pattern style is never set without a raster
    // behind it.
    brush.brush.style = kBrushSolid;
    if (p.Has(2) && p.U(1) == 0) {
      if (auto bitmap = DecodePackedRecordBitmap(p.From(2), dc_.Surface())) {
        brush.brush.style = kBrushPattern;
        brush.brush.pattern = std::make_shared<const Raster>(std::move(bitmap->image));
      }
    }
  }
  // Added even when no pattern could be read: leaving it out would shift the numbers of the
  // objects created later.
  AddObject(std::move(brush));
}

// Palettes are not used for drawing, but a placeholder has to take the slot so that later object
// numbers stay right.
void WmfPlayer::CreatePalette(std::uint16_t, const Params&) { AddObject(GdiObject::Other()); }

void WmfPlayer::CreateRegion(std::uint16_t, const Params& p) { AddObject(RegionObject(p)); }

void WmfPlayer::SelectObject(std::uint16_t, const Params& p) {
  if (!p.Has(1)) return;
  if (GdiObject* object = ObjectAt(p.U(0))) SelectGdiObject(*object, S());
}

void WmfPlayer::DeleteObject(std::uint16_t, const Params& p) {
  if (p.Has(1)) FreeObject(p.U(0));
}

void WmfPlayer::SelectClipRegion(std::uint16_t, const Params& p) {
  DcState& s = S();
  GdiObject* region = p.Has(1) ? ObjectAt(p.U(0)) : nullptr;
  // A missing number, an object of another kind or a region without rectangles removes the clip
  // instead of hiding everything.
  if (!region || region->kind != GdiObject::Kind::kRegion || region->region.empty()) {
    s.clip.reset();
    dc_.ApplyClip();
    return;
  }
  // The clip becomes the box around all of the region's rectangles: 0, 0 to 10, 10 and 20, 20 to
  // 30, 30 clip to 0, 0 to 30, 30, the gap included.
  RectD box = region->region.front();
  for (const RectD& r : region->region) {
    box = {std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
           std::max(box.bottom, r.bottom)};
  }
  // Dropped first because selecting a region replaces the clip; intersecting with the old one
  // could only make it smaller.
  s.clip.reset();
  dc_.IntersectClip(box);
}

// State records.

void WmfPlayer::SaveRestore(std::uint16_t function, const Params& p) {
  if (function == kSaveDc) {
    dc_.Save();
  } else if (p.Has(1)) {
    // Read as signed, since RestoreDC counts back from the latest saved state when the number is
    // negative.
    dc_.Restore(p.S(0));
  }
}

void WmfPlayer::DrawingMode(std::uint16_t function, const Params& p) {
  DcState& s = S();
  if (function == kSetBkColor || function == kSetTextColor) {
    // A colour of two words.
    if (!p.Has(2)) return;
    (function == kSetBkColor ? s.background_color : s.text_color) = RecordColor(p.U32(0));
    return;
  }
  // One word.
  if (!p.Has(1)) return;
  switch (function) {
    case kSetBkMode:
      // Only 2 means opaque; other values are taken as transparent. The polygon fill mode below
      // likewise takes 2 as winding and the rest as even-odd.
      s.opaque_background = p.U(0) == 2;
      break;
    case kSetMapMode:
      s.map_mode = p.U(0);
      break;
    case kSetPolyFillMode:
      s.winding = p.U(0) == 2;
      break;
    case kSetTextCharExtra:
      s.char_extra = p.S(0);
      break;
    default:  // kSetTextAlign
      s.text_align = static_cast<int>(p.U(0));
      break;
  }
}

void WmfPlayer::Window(std::uint16_t function, const Params& p) {
  DcState& s = S();
  if (function == kScaleWindowExt) {
    // Words 0 and 2 are the divisors for y and x. If either is zero, neither extent changes.
    if (!p.Has(4) || p.S(0) == 0 || p.S(2) == 0) return;
    // Multiplied before dividing: an extent of 1000 with 1 in word 3 and 2 in word 2 becomes 500.
    s.window_ext.x = RecordCoordinate(s.window_ext.x * p.S(3) / p.S(2));
    s.window_ext.y = RecordCoordinate(s.window_ext.y * p.S(1) / p.S(0));
  } else {
    // x and y, stored the other way round
    if (!p.Has(2)) return;
    if (function == kSetWindowOrg) {
      s.window_org = {double(p.S(1)), double(p.S(0))};
    } else if (function == kSetWindowExt) {
      s.window_ext = {double(p.S(1)), double(p.S(0))};
    } else {
      s.window_org.x += p.S(1), s.window_org.y += p.S(0);
    }
  }
  // Reached by each accepted change of origin or extent, so that points of later records are
  // mapped with the new window.
  dc_.UpdateTransform();
}

void WmfPlayer::MoveTo(std::uint16_t, const Params& p) {
  if (p.Has(2)) dc_.MoveTo({double(p.S(1)), double(p.S(0))});
}

void WmfPlayer::IntersectClip(std::uint16_t, const Params& p) {
  if (p.Has(4)) dc_.IntersectClip(p.ReversedRect(0));
}

WmfPlayer::Handler WmfPlayer::HandlerOf(std::uint16_t function) {
  // The records that draw or change what later ones draw, grouped as the
  // format's documentation groups them; the rest are passed over.
  struct RecordHandler {
    std::uint16_t function;
    Handler play;
  };
  static constexpr RecordHandler kHandlers[] = {
      // Bitmap records
      {kBitBlt, &WmfPlayer::Blit},
      {kStretchBlt, &WmfPlayer::Blit},
      {kDibBitBlt, &WmfPlayer::Blit},
      {kDibStretchBlt, &WmfPlayer::Blit},
      {kStretchDib, &WmfPlayer::Blit},
      {kSetDibToDev, &WmfPlayer::Blit},
      {kPatBlt, &WmfPlayer::PatBlt},
      // Drawing records
      {kLineTo, &WmfPlayer::Line},
      {kRectangle, &WmfPlayer::Shape},
      {kEllipse, &WmfPlayer::Shape},
      {kRoundRect, &WmfPlayer::Shape},
      {kArc, &WmfPlayer::ArcRecord},
      {kPie, &WmfPlayer::ArcRecord},
      {kChord, &WmfPlayer::ArcRecord},
      {kSetPixel, &WmfPlayer::Pixel},
      {kFloodFill, &WmfPlayer::FloodFill},
      {kExtFloodFill, &WmfPlayer::FloodFill},
      {kPolygon, &WmfPlayer::Poly},
      {kPolyline, &WmfPlayer::Poly},
      {kPolyPolygon, &WmfPlayer::PolyPolygon},
      {kTextOut, &WmfPlayer::Text},
      {kExtTextOut, &WmfPlayer::Text},
      {kFillRegion, &WmfPlayer::RegionFill},
      {kPaintRegion, &WmfPlayer::RegionFill},
      // Object records
      {kCreatePenIndirect, &WmfPlayer::CreatePen},
      {kCreateBrushIndirect, &WmfPlayer::CreateBrush},
      {kCreateFontIndirect, &WmfPlayer::CreateFont},
      {kDibCreatePatternBrush, &WmfPlayer::PatternBrush},
      {kCreatePatternBrush, &WmfPlayer::PatternBrush},
      {kCreatePalette, &WmfPlayer::CreatePalette},
      {kCreateRegion, &WmfPlayer::CreateRegion},
      {kSelectObject, &WmfPlayer::SelectObject},
      {kDeleteObject, &WmfPlayer::DeleteObject},
      {kSelectClipRegion, &WmfPlayer::SelectClipRegion},
      // State records
      {kSaveDc, &WmfPlayer::SaveRestore},
      {kRestoreDc, &WmfPlayer::SaveRestore},
      {kSetBkMode, &WmfPlayer::DrawingMode},
      {kSetMapMode, &WmfPlayer::DrawingMode},
      {kSetPolyFillMode, &WmfPlayer::DrawingMode},
      {kSetTextCharExtra, &WmfPlayer::DrawingMode},
      {kSetTextAlign, &WmfPlayer::DrawingMode},
      {kSetBkColor, &WmfPlayer::DrawingMode},
      {kSetTextColor, &WmfPlayer::DrawingMode},
      {kSetWindowOrg, &WmfPlayer::Window},
      {kSetWindowExt, &WmfPlayer::Window},
      {kOffsetWindowOrg, &WmfPlayer::Window},
      {kScaleWindowExt, &WmfPlayer::Window},
      {kMoveTo, &WmfPlayer::MoveTo},
      {kIntersectClipRect, &WmfPlayer::IntersectClip},
  };
  // Looked up by function number: a metafile can hold millions of records.
  static const auto kByFunction = [] {
    // Value-initialised, so numbers without a handler stay null. The table is filled once, on the
    // first call.
    std::array<Handler, kLastFunction + 1> by_function{};
    for (const RecordHandler& h : kHandlers) by_function[h.function] = h.play;
    return by_function;
  }();
  // The number comes from the file and may be as high as 0xFFFF, far beyond the table, so it is
  // compared before indexing.
  return function < kByFunction.size() ? kByFunction[function] : nullptr;
}

// Records without a handler also return true, so playing goes on past them; only function 0 stops
// it.
bool WmfPlayer::Play(std::uint16_t function, const Params& p) {
  if (function == kEof) return false;
  if (const Handler play = HandlerOf(function)) (this->*play)(function, p);
  return true;
}

}  // namespace

void PlayWindowsRecords(ByteSpan records, int object_count, MetafileDc& dc) {
  WmfPlayer player(dc, object_count);
  std::size_t pos = 0;
  // `pos` never passes the end, as each size is checked against what remains, so the unsigned
  // subtraction cannot wrap.
  while (records.size() - pos >= 6 && !dc.Surface().Exhausted()) {
    // Widened before doubling: 0x80000000 words would come to 0 bytes in 32 bits.
    std::uint64_t size = std::uint64_t{LoadU32(&records[pos])} * 2;
    std::uint16_t function = LoadU16(&records[pos + 4]);
    // A record that claims less than its own fields or more than the file
    // holds ends the drawing: what follows cannot be found.
    if (size < 6 || size > records.size() - pos) break;
    // Charged before the record is played and whether or not it has a handler, so a long run of
    // ignored records uses up the budget too.
    dc.Surface().Charge(RecordWork(size));
    // The handler gets only the bytes after the six of size and function: a record of 5 words
    // leaves 4 bytes, or two parameters.
    if (!player.Play(function, Params(records.subspan(pos + 6, size - 6)))) break;
    pos += size;
  }
}

}  // namespace tilvex
