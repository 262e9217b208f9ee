#include "tests/picture/hostile_files.h"

#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "picture/geometry.h"
#include "tests/picture/metafile_fixtures.h"

namespace tilvex::testing {
namespace {

constexpr Color kRed = MakeColor(255, 0, 0);
constexpr Color kBlue = MakeColor(0, 0, 255);
constexpr Color kPatternFallback = MakeColor(128, 128, 128);
constexpr std::int64_t kSrcCopy = 0x00CC0020;
constexpr std::int64_t kIntMax = INT32_MAX;
constexpr std::int64_t kIntMin = INT32_MIN;

// The enhanced metafiles are 96 x 96 pixels, the Windows metafiles with a
// placeable header 100 x 100: a logical unit is a pixel in both.
constexpr Rect kEmfFrame{0, 0, 2540, 2540};
constexpr Rect kWmfBox{0, 0, 100, 100};

// A red square at 80..90, drawn before or after what the file does to the
// player: it shows that the records around it were played.
constexpr PixelProbe kMarker{85, 85, kRed};
Emf& EmfMarker(Emf& emf) {
  return emf.Brush(15, kRed).Select(15).NullPen().Rectangle(80, 80, 90, 90);
}
// For a Windows metafile, with the two lowest free slots of its table.
Wmf& WmfMarker(Wmf& wmf, int brush_slot, int pen_slot) {
  return wmf.Brush(kRed).Select(brush_slot).Pen(0, 0, 5).Select(pen_slot).Rectangle(80, 80, 90, 90);
}

// The header and colour table of a DIB made by DibDeclaring.
std::size_t DibHeaderBytes(int bits_per_pixel) {
  return 40 + (bits_per_pixel <= 8 ? std::size_t{4} << bits_per_pixel : 0);
}

// EMR_STRETCHDIBITS: bounds, destination x, y, source x, y, width, height,
// bitmap offsets and sizes, usage, raster operation, destination size;
// then the bitmap.
Bytes StretchDiBits(Rect dest, std::int64_t src_x, std::int64_t src_y, std::int64_t src_w,
                    std::int64_t src_h, const Bytes& dib, std::size_t header_bytes) {
  Bytes params;
  for (std::int64_t v :
       {std::int64_t{0}, std::int64_t{0}, std::int64_t{0}, std::int64_t{0}, std::int64_t{dest.left},
        std::int64_t{dest.top}, src_x, src_y, src_w, src_h, std::int64_t{80},
        static_cast<std::int64_t>(header_bytes), static_cast<std::int64_t>(80 + header_bytes),
        static_cast<std::int64_t>(dib.size() - header_bytes), std::int64_t{0}, kSrcCopy,
        std::int64_t{dest.Width()}, std::int64_t{dest.Height()}}) {
    Put32(params, v);
  }
  params.insert(params.end(), dib.begin(), dib.end());
  return params;
}

// EMR_STRETCHBLT: bounds, destination, raster operation, source x, y, the
// source's transform and background, usage, bitmap offsets and sizes,
// source width and height; then the bitmap.
Bytes StretchBlt(Rect dest, std::int64_t src_x, std::int64_t src_y, std::int64_t src_w,
                 std::int64_t src_h, const Bytes& dib, std::size_t header_bytes) {
  Bytes params;
  for (std::int64_t v : {std::int64_t{0},
                         std::int64_t{0},
                         std::int64_t{0},
                         std::int64_t{0},
                         std::int64_t{dest.left},
                         std::int64_t{dest.top},
                         std::int64_t{dest.Width()},
                         std::int64_t{dest.Height()},
                         kSrcCopy,
                         src_x,
                         src_y,
                         FloatBits(1),
                         FloatBits(0),
                         FloatBits(0),
                         FloatBits(1),
                         FloatBits(0),
                         FloatBits(0),
                         std::int64_t{0},
                         std::int64_t{0},
                         std::int64_t{108},
                         static_cast<std::int64_t>(header_bytes),
                         static_cast<std::int64_t>(108 + header_bytes),
                         static_cast<std::int64_t>(dib.size() - header_bytes),
                         src_w,
                         src_h}) {
    Put32(params, v);
  }
  params.insert(params.end(), dib.begin(), dib.end());
  return params;
}

// EMR_EXTTEXTOUTW of `text` at x, y with the given advances.
Bytes ExtTextOutW(int x, int y, const std::u16string& text,
                  const std::vector<std::int64_t>& advances) {
  const std::int64_t string_at = 76;
  const std::int64_t dx_at = string_at + 2 * static_cast<std::int64_t>(text.size());
  Bytes params;
  for (std::int64_t v :
       {std::int64_t{0}, std::int64_t{0}, std::int64_t{0}, std::int64_t{0}, std::int64_t{1},
        std::int64_t{0}, std::int64_t{0}, std::int64_t{x}, std::int64_t{y},
        static_cast<std::int64_t>(text.size()), string_at, std::int64_t{0}, std::int64_t{0},
        std::int64_t{0}, std::int64_t{0}, std::int64_t{0}, dx_at}) {
    Put32(params, v);
  }
  for (char16_t c : text) Put16(params, c);
  for (std::int64_t a : advances) Put32(params, a);
  return params;
}

// EMR_SETWORLDTRANSFORM scaling both axes by `scale`.
Emf& WorldScale(Emf& emf, float scale) {
  return emf.Record(35, {FloatBits(scale), 0, 0, FloatBits(scale), 0, 0});
}

// EMR_POLYGON16 / EMR_POLYBEZIERTO16: bounds, count, 16-bit points.
Bytes Points16(const std::vector<std::pair<int, int>>& points) {
  Bytes params;
  for (int i = 0; i < 4; ++i) Put32(params, 0);
  Put32(params, static_cast<std::int64_t>(points.size()));
  for (auto [x, y] : points) Put16(params, x), Put16(params, y);
  return params;
}

HostileMetafile Emf96(std::string name, Emf emf, std::vector<PixelProbe> probes) {
  return {std::move(name), "emf", emf.Build(kEmfFrame), std::move(probes)};
}

HostileMetafile Wmf100(std::string name, const Wmf& wmf, std::vector<PixelProbe> probes) {
  return {std::move(name), "wmf", wmf.Build(kWmfBox), std::move(probes)};
}

}  // namespace

std::vector<HostileMetafile> HostileMetafiles() {
  std::vector<HostileMetafile> files;
  const Bytes two_by_two = Dib24({{kRed, kRed}, {kRed, kRed}});

  // Values at the ends of the integer range.
  {
    Emf emf;
    emf.Raw(77, StretchBlt({10, 10, 20, 20}, kIntMax - 47, 0, 100, 2, two_by_two, 40));
    files.push_back(Emf96("StretchBlt source x plus width beyond the int range", EmfMarker(emf),
                          {{15, 15, kHostileBackground}, kMarker}));
  }
  {
    Emf emf;
    emf.Raw(81, StretchDiBits({10, 10, 20, 20}, kIntMax, kIntMin, 2, 2, two_by_two, 40));
    files.push_back(Emf96("StretchDIBits source counted from the bottom beyond the int range",
                          EmfMarker(emf), {{15, 15, kHostileBackground}, kMarker}));
  }
  for (auto [name, record] :
       {std::pair{"RestoreDC without the placeable header", std::pair{0x0127, -1}},
        std::pair{"SelectClipRegion of no region without the placeable header",
                  std::pair{0x012C, 5}}}) {
    // The picture's size is the box of what it draws, found by playing it
    // once with a clip reaching as far as coordinates go.
    Wmf wmf;
    wmf.Brush(kBlue).Select(0).Pen(0, 0, 5).Select(1).Record(0x001E, {});
    wmf.Rectangle(10, 10, 50, 40).Record(record.first, {record.second});
    files.push_back({name, "wmf", wmf.Build(), {{0, 0, kBlue}, {39, 29, kBlue}}});
  }
  {
    Emf emf;
    emf.Raw(84, ExtTextOutW(10, 50, u"WW", {kIntMax - 25, kIntMin}));
    files.push_back(
        Emf96("text whose pen runs to the end of the int range", EmfMarker(emf), {kMarker}));
  }
  {
    Emf emf;
    WorldScale(emf, 1e30f).Record(27, {0, 0}).Record(54, {1, 0});
    emf.Record(36, {0, 0, 0, 0, 0, 0, 1});  // back to the identity
    files.push_back(Emf96("a line 10^30 pixels long", EmfMarker(emf),
                          {{50, 0, kBlack}, {50, 1, kHostileBackground}, kMarker}));
  }
  {
    Emf emf;
    emf.Record(38, {2, 1, 0, 0, 0}).Select(2);  // a dashed pen
    WorldScale(emf, 4e9f).Record(4, {0, 0, 0, 0, 3, 0, 0, kIntMax, 0, 0, 0});
    emf.Record(36, {0, 0, 0, 0, 0, 0, 1});
    files.push_back(
        Emf96("a dashed line whose running dash phase passes 2^63", EmfMarker(emf), {kMarker}));
  }
  {
    Emf emf;
    const std::int64_t nan = FloatBits(std::nanf(""));
    emf.Record(35, {nan, 0, 0, nan, 0, 0}).Record(15, {5, 5, kRed});
    files.push_back(
        Emf96("a world transform that is not a number", EmfMarker(emf), {{5, 5, kRed}, kMarker}));
  }

  // Small files that asked for unbounded time or memory.
  {
    Emf emf;
    emf.Repeat(200000, 33, {});
    files.push_back(Emf96("200,000 SaveDC records, enhanced", EmfMarker(emf), {kMarker}));
    Wmf wmf;
    wmf.Repeat(200000, 0x001E, {});
    files.push_back(Wmf100("200,000 SaveDC records, Windows", WmfMarker(wmf, 0, 1), {kMarker}));
  }
  {
    Wmf wmf;
    wmf.Repeat(300000, 0x00F7, {0x0300, 0});      // CreatePalette, far past a full table
    wmf.Record(0x01F0, {0}).Record(0x01F0, {1});  // two slots freed for the marker
    files.push_back(Wmf100("300,000 CreatePalette records", WmfMarker(wmf, 0, 1), {kMarker}));
  }
  {
    Emf emf;
    emf.Raw(81, StretchDiBits({10, 10, 20, 20}, 0, 0, 16384, 16384,
                              DibDeclaring(16384, 16384, 32, 0), DibHeaderBytes(32)));
    files.push_back(Emf96("a bitmap record of 16384 x 16384 pixels with no pixels behind it",
                          EmfMarker(emf), {{15, 15, kHostileBackground}, kMarker}));
  }
  {
    // Rows stored bottom first: the record holds the two blue ones only.
    Bytes dib = Dib24({{kRed, kRed}, {kRed, kRed}, {kBlue, kBlue}, {kBlue, kBlue}});
    dib.resize(dib.size() - 16);
    Emf emf;
    emf.Raw(81, StretchDiBits({10, 10, 30, 50}, 0, 0, 2, 4, dib, 40));
    files.push_back(
        Emf96("a bitmap record that holds only its lower rows draws those", EmfMarker(emf),
              {{20, 45, kBlue}, {20, 31, kBlue}, {20, 15, kHostileBackground}, kMarker}));
  }
  {
    Wmf wmf;
    Bytes brush = {0, 0, 0, 0};  // solid pattern, colours as RGB values
    Bytes dib = DibDeclaring(16384, 16384, 1, 0);
    brush.insert(brush.end(), dib.begin(), dib.end());
    wmf.Raw(0x0142, brush).Raw(0x0142, brush);
    wmf.Pen(0, 0, 5).Select(2).Select(1).Rectangle(10, 10, 20, 20);
    files.push_back(Wmf100("pattern brushes of 16384 x 16384 pixels with no pixels behind them",
                           WmfMarker(wmf, 3, 4), {{15, 15, kPatternFallback}, kMarker}));
  }
  {
    // Curves that reach far outside the picture, each flattened into the
    // most pieces, added to a path that is never closed.
    Emf emf;
    EmfMarker(emf).Record(59, {});
    std::vector<std::pair<int, int>> curves;
    for (int i = 0; i < 1000; ++i) {
      curves.insert(curves.end(), {{-32768, -32768}, {32767, 32767}, {-32768, 32767}});
    }
    const Bytes record = Points16(curves);
    for (int i = 0; i < 100; ++i) emf.Raw(88, record);
    emf.Record(60, {}).Record(64, {0, 0, 0, 0});
    files.push_back(Emf96("100,000 long curves in an open path", emf, {kMarker}));
  }
  {
    // Polygons of 100,000 vertical edges that span every row of a picture
    // of 2000 x 2000 pixels: each row sorts all of them.
    Emf emf;
    EmfMarker(emf);
    std::vector<std::pair<int, int>> zigzag;
    for (int i = 0; i < 50000; ++i) zigzag.insert(zigzag.end(), {{1500, 0}, {1500, 2000}});
    const Bytes record = Points16(zigzag);
    for (int i = 0; i < 10; ++i) emf.Raw(86, record);
    files.push_back({"polygons of 100,000 edges across every row",
                     "emf",
                     emf.Build(Rect{0, 0, 52917, 52917}),
                     {kMarker, {1000, 1000, kHostileBackground}}});
  }

  // A file over 64 KiB: its header's byte count must not be taken for the
  // number of handles.
  {
    Emf emf;
    emf.Brush(1, kBlue).Select(1).NullPen().Rectangle(10, 10, 50, 50).PadTo(65536);
    files.push_back(Emf96("a file of 64 KiB keeps its brushes", emf, {{30, 30, kBlue}}));
  }
  return files;
}

namespace {

void AppendBe32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void AppendChunk(Bytes& out, const char* name, const std::uint8_t* data, std::size_t size) {
  AppendBe32(out, static_cast<std::uint32_t>(size));
  const std::size_t start = out.size();
  out.insert(out.end(), name, name + 4);
  out.insert(out.end(), data, data + size);
  AppendBe32(out, static_cast<std::uint32_t>(
                      crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// Deflates `size` bytes into `out`, ending on a byte boundary.
void DeflateFlushed(z_stream& z, const std::uint8_t* data, std::size_t size, Bytes& out) {
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  std::uint8_t buffer[1 << 16];
  do {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    deflate(&z, Z_SYNC_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  } while (z.avail_out == 0);
}

}  // namespace

Bytes PngWithTrailingData(int megabytes) {
  Bytes rows;
  for (int y = 0; y < kTrailingPngHeight; ++y) {
    rows.push_back(0);
    for (int x = 0; x < kTrailingPngWidth; ++x)
      rows.push_back(static_cast<std::uint8_t>(7 * x + 3 * y));
  }
  // After the rows, a window's worth of zeros; then one deflated MiB of
  // zeros, which refers back to zeros only, so that copies of it follow
  // each other as valid data.
  const Bytes zeros(std::size_t{1} << 20, 0);
  z_stream z{};
  deflateInit(&z, 9);
  Bytes data;
  DeflateFlushed(z, rows.data(), rows.size(), data);
  DeflateFlushed(z, zeros.data(), 32768, data);
  Bytes mebibyte;
  DeflateFlushed(z, zeros.data(), zeros.size(), mebibyte);
  deflateEnd(&z);
  uLong adler =
      adler32(adler32(1, rows.data(), static_cast<uInt>(rows.size())), zeros.data(), 32768);
  const uLong zeros_adler = adler32(1, zeros.data(), static_cast<uInt>(zeros.size()));
  for (int i = 0; i < megabytes; ++i) {
    data.insert(data.end(), mebibyte.begin(), mebibyte.end());
    adler = adler32_combine(adler, zeros_adler, static_cast<z_off_t>(zeros.size()));
  }
  data.insert(data.end(), {0x03, 0x00});  // an empty last block
  AppendBe32(data, static_cast<std::uint32_t>(adler));

  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  AppendBe32(header, kTrailingPngWidth);
  AppendBe32(header, kTrailingPngHeight);
  header.insert(header.end(), {8, 0, 0, 0, 0});  // 8-bit grey, not interlaced
  AppendChunk(png, "IHDR", header.data(), header.size());
  // IDAT chunks of 8 KiB, as encoders write them.
  for (std::size_t at = 0; at < data.size(); at += 8192) {
    AppendChunk(png, "IDAT", data.data() + at, std::min<std::size_t>(8192, data.size() - at));
  }
  AppendChunk(png, "IEND", nullptr, 0);
  return png;
}

namespace {

void AppendLe(Bytes& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void AppendRiffChunk(Bytes& out, const char* name, const Bytes& payload) {
  out.insert(out.end(), name, name + 4);
  AppendLe(out, static_cast<std::uint32_t>(payload.size()), 4);
  out.insert(out.end(), payload.begin(), payload.end());
  if (payload.size() % 2 != 0) out.push_back(0);
}

}  // namespace

Bytes WebpAnimationOnCanvas(std::uint32_t canvas_width, std::uint32_t canvas_height, int x, int y,
                            int width, int height, Color color) {
  // The frame's image: a lossless file whose chunk (from byte 12 on) goes
  // into the frame chunk as it is.
  std::vector<std::uint8_t> pixels(4 * std::size_t(width) * height, 255);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = static_cast<std::uint8_t>(color >> 16);
    pixels[i + 1] = static_cast<std::uint8_t>(color >> 8);
    pixels[i + 2] = static_cast<std::uint8_t>(color);
  }
  std::uint8_t* encoded = nullptr;
  const std::size_t size =
      WebPEncodeLosslessBGRA(pixels.data(), width, height, 4 * width, &encoded);
  Bytes frame;
  AppendLe(frame, static_cast<std::uint32_t>(x / 2), 3);
  AppendLe(frame, static_cast<std::uint32_t>(y / 2), 3);
  AppendLe(frame, static_cast<std::uint32_t>(width - 1), 3);
  AppendLe(frame, static_cast<std::uint32_t>(height - 1), 3);
  AppendLe(frame, 100, 3);  // milliseconds
  frame.push_back(0);       // blended, not disposed
  if (size > 12) frame.insert(frame.end(), encoded + 12, encoded + size);
  WebPFree(encoded);

  Bytes header = {0x02, 0, 0, 0};  // animated
  AppendLe(header, canvas_width - 1, 3);
  AppendLe(header, canvas_height - 1, 3);
  Bytes body = {'W', 'E', 'B', 'P'};
  AppendRiffChunk(body, "VP8X", header);
  AppendRiffChunk(body, "ANIM", {255, 255, 255, 255, 0, 0});  // white, looped forever
  AppendRiffChunk(body, "ANMF", frame);
  Bytes file = {'R', 'I', 'F', 'F'};
  AppendLe(file, static_cast<std::uint32_t>(body.size()), 4);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

Bytes WithFirstScanRepeated(const Bytes& jpeg, int copies) {
  // The first scan runs from its start-of-scan marker to the next marker
  // (a stuffed 0xFF 0x00 and restart markers lie inside it). Its copies go
  // right after it, where the tables it was coded with are still in force,
  // and each decodes as the first did.
  std::size_t begin = 0;
  for (std::size_t i = 0; i + 3 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
      begin = i;
      break;
    }
  }
  if (begin == 0) return jpeg;
  std::size_t end = begin + 2 + (std::size_t{jpeg[begin + 2]} << 8 | jpeg[begin + 3]);
  while (end + 1 < jpeg.size() &&
         !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] & 0xF8) != 0xD0)) {
    ++end;
  }
  const Bytes scan(jpeg.begin() + static_cast<std::ptrdiff_t>(begin),
                   jpeg.begin() + static_cast<std::ptrdiff_t>(end));
  Bytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
  for (int i = 0; i < copies; ++i) out.insert(out.end(), scan.begin(), scan.end());
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(end), jpeg.end());
  return out;
}

}  // namespace tilvex::testing
