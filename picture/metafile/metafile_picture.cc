/*
 * Reads the header of a metafile into a size and a source rectangle, and later maps that rectangle
 * onto the destination and plays the records through it. ReadHeader picks the format; both readers
 * leave a rectangle with non-zero sides, which PlayMetafile relies on when it divides by the
 * frame. A Windows metafile that states no size is scanned, and if need be played once onto a
 * measuring surface, before it can be drawn. The picture class keeps the file bytes together with
 * the parsed header, so drawing does not parse the header again.
 */
#include "picture/metafile/metafile_picture.h"

#include <cmath>
#include <cstdlib>

#include "picture/byte_reader.h"
#include "picture/error.h"
#include "picture/metafile/metafile_dc.h"
#include "picture/metafile/metafile_play.h"
#include "picture/metafile/metafile_surface.h"

namespace tilvex {
namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableBytes = 22;
constexpr std::size_t kWmfHeaderBytes = 18;
constexpr std::size_t kEmfHeaderBytes = 88;
constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr double kScreenDpi = 96;
constexpr double kMmPerInch = 25.4;
// Larger sides than this are no picture anyone can hold in memory.
constexpr double kMaxSide = 1 << 30;

int PixelSide(double pixels) {
  // Written as a negated comparison so that NaN fails too. Sizes that round to zero become one
  // pixel.
  if (!(pixels < kMaxSide)) Fail(Fault::kInvalidMetafile);
  return std::max(1, static_cast<int>(std::lround(pixels)));
}

MetafileHeader ReadEnhancedHeader(ByteSpan bytes) {
  const std::uint8_t* p = bytes.data();
  // ReadHeader has already checked that 88 bytes are present, so the fixed offsets below stay
  // inside the data.
  if (LoadU32(p + 4) < kEmfHeaderBytes) Fail(Fault::kInvalidMetafile);
  MetafileHeader h;
  h.enhanced = true;
  // nHandles, after the file's size (nBytes) and record count.
  h.handle_count = std::max<int>(LoadU16(p + 56), 1);
  double dev_w = LoadS32(p + 72), dev_h = LoadS32(p + 76);
  double mm_w = LoadS32(p + 80), mm_h = LoadS32(p + 84);
  // A device that gives no usable size is taken to have 96 pixels per inch, about 3.78 per
  // millimetre, which also keeps the divisions below away from zero.
  h.device_pixels_per_mm_x = dev_w > 0 && mm_w > 0 ? dev_w / mm_w : kScreenDpi / kMmPerInch;
  h.device_pixels_per_mm_y = dev_h > 0 && mm_h > 0 ? dev_h / mm_h : kScreenDpi / kMmPerInch;
  // The frame, in hundredths of a millimetre, is the picture's size; a
  // file without one falls back to the bounds of what it draws, in pixels
  // of the recording device (both inclusive).
  double fl = LoadS32(p + 24), ft = LoadS32(p + 28), fr = LoadS32(p + 32), fb = LoadS32(p + 36);
  if (fr > fl && fb > ft) {
    // A frame 2540 units wide is 25.4 mm, so it becomes 96 pixels here. On a device with 4 pixels
    // per mm the same frame spans 101.6 device pixels in h.frame.
    h.width = PixelSide((fr - fl) * kScreenDpi / (100 * kMmPerInch));
    h.height = PixelSide((fb - ft) * kScreenDpi / (100 * kMmPerInch));
    h.frame = {fl / 100 * h.device_pixels_per_mm_x, ft / 100 * h.device_pixels_per_mm_y,
               fr / 100 * h.device_pixels_per_mm_x, fb / 100 * h.device_pixels_per_mm_y};
    return h;
  }
  // One is added because the right and bottom bounds are inclusive. The sum is made in double, so
  // the largest 32-bit value cannot overflow.
  double bl = LoadS32(p + 8), bt = LoadS32(p + 12), br = LoadS32(p + 16) + 1.0,
         bb = LoadS32(p + 20) + 1.0;
  if (!(br > bl && bb > bt)) Fail(Fault::kInvalidMetafile);
  h.frame = {bl, bt, br, bb};
  h.width = PixelSide((br - bl) / h.device_pixels_per_mm_x * kScreenDpi / kMmPerInch);
  h.height = PixelSide((bb - bt) / h.device_pixels_per_mm_y * kScreenDpi / kMmPerInch);
  return h;
}

// A Windows metafile without the placeable header does not state its
// size: it is its window, when it sets one, else the bounds of what it
// draws.
void FindWindowOf(ByteSpan records, MetafileHeader& h) {
  std::optional<PointD> org, ext;
  int map_mode = 1;
  // The subtraction cannot wrap, because pos only advances by sizes checked against what remains.
  for (std::size_t pos = 0; records.size() - pos >= 6;) {
    // Record sizes count 16-bit words. Doubling in 64 bits avoids overflow, and the minimum of 6
    // bytes guarantees that the loop moves on.
    std::uint64_t size = std::uint64_t{LoadU32(&records[pos])} * 2;
    if (size < 6 || size > records.size() - pos) break;
    std::uint16_t function = LoadU16(&records[pos + 4]);
    const std::uint8_t* param = &records[pos + 6];
    if (function == 0) break;
    // The first mode other than 1 is kept; later changes are ignored.
    if (function == 0x0103 && size >= 8 && map_mode == 1) map_mode = LoadU16(param);
    if ((function == 0x020B || function == 0x020C) && size >= 10) {
      // The record stores y before x.
      PointD value{double(LoadS16(param + 2)), double(LoadS16(param))};
      auto& slot = function == 0x020B ? org : ext;
      // The first origin and the first extent win, so later windows set while drawing do not
      // change the picture's size.
      if (!slot) slot = value;
    }
    pos += size;
  }
  if (ext && ext->x != 0 && ext->y != 0) {
    PointD o = org.value_or(PointD{});
    // A negative extent is kept in the window, which records the mirroring; the pixel size uses
    // its absolute value.
    h.window = {o.x, o.y, o.x + ext->x, o.y + ext->y};
    double units = MetricUnitsPerMm(map_mode);
    double scale = units > 0 ? kScreenDpi / kMmPerInch / units : 1;
    h.width = PixelSide(std::abs(ext->x) * scale);
    h.height = PixelSide(std::abs(ext->y) * scale);
    return;
  }
  // No usable window was set, so the records are played onto a surface that only measures. Window
  // and destination are the same unit square, so measured pixels can be used as logical units.
  MetafileSurface bounds(records.size());
  PageSetup page;
  page.windows_metafile = true;
  page.default_window = {0, 0, 1, 1};
  page.dest = {0, 0, 1, 1};
  MetafileDc dc(bounds, page);
  PlayWindowsRecords(records, h.object_count, dc);
  Rect box = bounds.Bounds();
  if (box.Width() <= 0 || box.Height() <= 0) Fail(Fault::kInvalidMetafile);
  h.window = {double(box.left), double(box.top), double(box.right), double(box.bottom)};
  h.width = PixelSide(box.Width());
  h.height = PixelSide(box.Height());
}

// With `all_records` false, `bytes` may be the head of the file only, and
// the size of a file without the placeable header is left unknown.
MetafileHeader ReadWindowsHeader(ByteSpan bytes, bool all_records) {
  MetafileHeader h;
  const bool placeable = LoadU32(bytes.data()) == kPlaceableKey;
  h.records_offset = (placeable ? kPlaceableBytes : 0) + kWmfHeaderBytes;
  // The first check in ReadHeader covers 18 bytes only; a placeable file needs 22 + 18 = 40 before
  // w can be read.
  if (bytes.size() < h.records_offset) Fail(Fault::kStreamRead);
  const std::uint8_t* w = bytes.data() + (placeable ? kPlaceableBytes : 0);
  int type = LoadU16(w), header_words = LoadU16(w + 2);
  if ((type != 1 && type != 2) || header_words != kWmfHeaderBytes / 2) {
    Fail(Fault::kInvalidMetafile);
  }
  h.object_count = LoadU16(w + 10);
  if (!placeable) {
    if (all_records) FindWindowOf(bytes.subspan(h.records_offset), h);
    return h;
  }
  // The placeable header: key, handle, bounding box (left, top, right,
  // bottom) in logical units, logical units per inch.
  const std::uint8_t* p = bytes.data();
  double left = LoadS16(p + 6), top = LoadS16(p + 8), right = LoadS16(p + 10),
         bottom = LoadS16(p + 12);
  double inch = LoadU16(p + 14);
  // A zero inch would divide by zero below. Reversed sides are accepted and stay reversed in the
  // window.
  if (inch == 0 || left == right || top == bottom) Fail(Fault::kInvalidMetafile);
  h.window = {left, top, right, bottom};
  // A box 1440 units wide at 1440 units per inch gives 96 pixels.
  h.width = PixelSide(std::abs(right - left) * kScreenDpi / inch);
  h.height = PixelSide(std::abs(bottom - top) * kScreenDpi / inch);
  return h;
}

MetafileHeader ReadHeader(ByteSpan bytes, bool all_records) {
  if (bytes.size() < kWmfHeaderBytes) Fail(Fault::kStreamRead);
  // A file that starts with 1 but fails the other two tests goes to the Windows reader, which
  // rejects it because its header length reads as 0 words instead of 9.
  if (LoadU32(bytes.data()) == 1 && bytes.size() >= kEmfHeaderBytes &&
      LoadU32(&bytes[40]) == kEmfSignature) {
    return ReadEnhancedHeader(bytes);
  }
  return ReadWindowsHeader(bytes, all_records);
}

}  // namespace

MetafileHeader ReadMetafileHeader(ByteSpan bytes) { return ReadHeader(bytes, true); }

void PlayMetafile(ByteSpan bytes, const MetafileHeader& header, Raster& canvas, const Rect& dest) {
  if (dest.Width() == 0 || dest.Height() == 0) return;
  // The destination may be given right to left or bottom to top. The clip needs ordered sides,
  // while page.dest keeps the given order so that the drawing is mirrored.
  Rect clip{std::min(dest.left, dest.right), std::min(dest.top, dest.bottom),
            std::max(dest.left, dest.right), std::max(dest.top, dest.bottom)};
  MetafileSurface surface(canvas, clip, bytes.size());
  PageSetup page;
  page.dest = {double(dest.left), double(dest.top), double(dest.right), double(dest.bottom)};
  if (!header.enhanced) {
    page.windows_metafile = true;
    page.default_window = header.window;
    MetafileDc dc(surface, page);
    PlayWindowsRecords(bytes.subspan(header.records_offset), header.object_count, dc);
    return;
  }
  const RectD& f = header.frame;
  double sx = dest.Width() / (f.right - f.left);
  double sy = dest.Height() / (f.bottom - f.top);
  // The offsets bring the frame's corner onto the destination's corner. A frame from 100 to 300
  // drawn into 10 to 110 has scale 0.5 and offset -40, so 100 lands on 10 and 300 on 110.
  page.device_to_canvas =
      Affine::ScaleTranslate(sx, sy, dest.left - f.left * sx, dest.top - f.top * sy);
  page.device_pixels_per_mm_x = header.device_pixels_per_mm_x;
  page.device_pixels_per_mm_y = header.device_pixels_per_mm_y;
  MetafileDc dc(surface, page);
  PlayEnhancedRecords(bytes, header.handle_count, dc);
}

void MetafilePicture::LoadStream(ByteSpan bytes) {
  // The header is read before SetContent, so the content is replaced only by a file whose header
  // was accepted.
  MetafileHeader header = ReadMetafileHeader(bytes);
  SetContent(std::make_shared<const MetafileContent>(
      MetafileContent{Bytes(bytes.begin(), bytes.end()), header}));
}

void MetafilePicture::CheckHead(ByteSpan head, std::uint64_t /*file_size*/) {
  // The result is dropped; the call is made for its failures.
  ReadHeader(head, false);
}

void MetafilePicture::DrawImage(Raster& canvas, const Rect& rect) {
  if (content()) PlayMetafile(content()->file, content()->header, canvas, rect);
}

}  // namespace tilvex
