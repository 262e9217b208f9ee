// Windows and enhanced metafiles built record by record in the tests, from
// a description of what they draw, and the device-independent bitmaps
// their records carry.
#ifndef TILVEX_TESTS_PICTURE_METAFILE_FIXTURES_H_
#define TILVEX_TESTS_PICTURE_METAFILE_FIXTURES_H_

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "picture/color.h"
#include "picture/geometry.h"
#include "picture/picture.h"

namespace tilvex::testing {

// Little-endian 16- and 32-bit values.
void Put16(Bytes& out, int v);
void Put32(Bytes& out, std::int64_t v);
// The bits of a 32-bit float.
std::int64_t FloatBits(float f);

// A bottom-up 24-bit DIB (info header, pixels) of `rows`, top row first.
Bytes Dib24(const std::vector<std::vector<Color>>& rows);
// A DIB info header of 40 bytes that declares the size, depth and
// compression, with a grey colour table for 8 bits or fewer, followed by
// `pixel_bytes` bytes of pixels (whatever the header claims).
Bytes DibDeclaring(int width, int height, int bits_per_pixel, std::size_t pixel_bytes,
                   std::uint32_t compression = 0);

// A Windows metafile built record by record; parameters are 16-bit words.
class Wmf {
 public:
  Wmf& Record(int function, std::initializer_list<int> words);
  Wmf& Raw(int function, const Bytes& params);
  // `count` copies of one record.
  Wmf& Repeat(int count, int function, std::initializer_list<int> words);
  // Common records.
  Wmf& Brush(Color c, int style = 0, int hatch = 0) {
    return Record(0x02FC, {style, int(c & 0xFFFF), int(c >> 16), hatch});
  }
  Wmf& Pen(Color c, int width, int style = 0) {
    return Record(0x02FA, {style, width, 0, int(c & 0xFFFF), int(c >> 16)});
  }
  Wmf& Select(int index) { return Record(0x012D, {index}); }
  Wmf& Rectangle(int l, int t, int r, int b) { return Record(0x041B, {b, r, t, l}); }
  Wmf& Ellipse(int l, int t, int r, int b) { return Record(0x0418, {b, r, t, l}); }

  // With the placeable header when `box` is given (left, top, right, bottom).
  Bytes Build(std::optional<Rect> box = std::nullopt, int inch = 96, int objects = 8) const;

 private:
  Bytes records_;
};

// An enhanced metafile built record by record; parameters are 32-bit.
class Emf {
 public:
  Emf& Record(std::uint32_t type, std::initializer_list<std::int64_t> values);
  Emf& Raw(std::uint32_t type, const Bytes& params);
  // `count` copies of one record.
  Emf& Repeat(int count, std::uint32_t type, std::initializer_list<std::int64_t> values);
  Emf& Brush(int index, Color c) { return Record(39, {index, 0, c, 0}); }
  Emf& Select(std::uint32_t index) { return Record(37, {index}); }
  Emf& NullPen() { return Select(0x80000008); }
  Emf& Rectangle(int l, int t, int r, int b) { return Record(43, {l, t, r, b}); }
  // A comment record (drawing nothing) that makes the whole file
  // `file_bytes` long once the end-of-file record follows.
  Emf& PadTo(std::size_t file_bytes);

  // The frame in hundredths of a millimetre; the recording device has 96
  // pixels per inch (1000 pixels in 264.583 mm: use 960 in 254). The
  // header counts `handles` slots of the object table.
  Bytes Build(Rect frame, int handles = 16) const;

 private:
  Bytes records_;
  int count_ = 0;
};

}  // namespace tilvex::testing

#endif  // TILVEX_TESTS_PICTURE_METAFILE_FIXTURES_H_
