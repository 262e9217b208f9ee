/*
 * WMF and EMF files are assembled byte by byte, little-endian, for tests that need exact control
 * over each record. Wmf and Emf collect finished records in records_ through chained calls, and
 * Build then wraps them in a header and an end record, where the sizes and counts are known. The
 * DIB helpers make bitmaps to embed in such records.
 */
#include "tests/picture/metafile_fixtures.h"

#include <cstring>
#include <stdexcept>

namespace tilvex::testing {

constexpr std::size_t kEmfHeaderBytes = 88;
constexpr std::size_t kEmfEofBytes = 20;

// Keeps the low 16 bits, so negative values come out in two's complement: -2 is written as FE FF.
void Put16(Bytes& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The 64-bit parameter takes both negative numbers and unsigned values above the int range, such
// as 0x9AC6CDD7.
void Put32(Bytes& out, std::int64_t v) {
  Put16(out, static_cast<int>(v & 0xFFFF));
  Put16(out, static_cast<int>((v >> 16) & 0xFFFF));
}

// Lets a float stand among the integer values of Emf::Record: 1.0f becomes 0x3F800000.
std::int64_t FloatBits(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// `rows` runs from top to bottom and must hold at least one row, the first of which sets the
// width. Rows are stored bottom first, each padded to 4 bytes: 3 pixels take 9 bytes and 3 of
// padding.
Bytes Dib24(const std::vector<std::vector<Color>>& rows) {
  const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows[0].size());
  Bytes out;
  Put32(out, 40), Put32(out, w), Put32(out, h), Put16(out, 1), Put16(out, 24);
  for (int i = 0; i < 6; ++i) Put32(out, 0);
  for (int y = h - 1; y >= 0; --y) {
    std::size_t start = out.size();
    for (Color c : rows[y]) out.insert(out.end(), {BlueOf(c), GreenOf(c), RedOf(c)});
    while ((out.size() - start) % 4) out.push_back(0);
  }
  return out;
}

// The declared size and the bytes that follow are independent, so a tiny file can claim a huge
// bitmap. Depths up to 8 get a full grey ramp as palette; at 4 bits entry i is 17 * i.
Bytes DibDeclaring(int width, int height, int bits_per_pixel, std::size_t pixel_bytes,
                   std::uint32_t compression) {
  Bytes out;
  Put32(out, 40), Put32(out, width), Put32(out, height), Put16(out, 1), Put16(out, bits_per_pixel);
  Put32(out, compression), Put32(out, compression != 0 ? pixel_bytes : 0);
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  if (bits_per_pixel <= 8) {
    for (int i = 0; i < (1 << bits_per_pixel); ++i) {
      std::uint8_t grey = static_cast<std::uint8_t>(i * 255 / ((1 << bits_per_pixel) - 1));
      out.insert(out.end(), {grey, grey, grey, 0});
    }
  }
  out.resize(out.size() + pixel_bytes, 0x55);
  return out;
}

Wmf& Wmf::Record(int function, std::initializer_list<int> words) {
  Bytes params;
  for (int w : words) Put16(params, w);
  return Raw(function, params);
}

// Record sizes count 16-bit words and include the 3 words of size and function: 5 bytes are padded
// to 6 and give 3 + 3 = 6.
Wmf& Wmf::Raw(int function, const Bytes& params) {
  Bytes padded = params;
  if (padded.size() % 2) padded.push_back(0);
  Put32(records_, 3 + static_cast<std::int64_t>(padded.size() / 2));
  Put16(records_, function);
  records_.insert(records_.end(), padded.begin(), padded.end());
  return *this;
}

Wmf& Wmf::Repeat(int count, int function, std::initializer_list<int> words) {
  for (int i = 0; i < count; ++i) Record(function, words);
  return *this;
}

Bytes Wmf::Build(std::optional<Rect> box, int inch, int objects) const {
  Bytes out;
  if (box) {
    Put32(out, 0x9AC6CDD7);
    Put16(out, 0);
    Put16(out, box->left), Put16(out, box->top), Put16(out, box->right), Put16(out, box->bottom);
    Put16(out, inch);
    Put32(out, 0);
    Put16(out, 0);  // checksum, not checked by readers
  }
  Put16(out, 1), Put16(out, 9), Put16(out, 0x0300);
  // The length in words covers this 9-word header, the records and the 3-word end record, but not
  // the optional 22-byte header before it.
  Put32(out, 9 + static_cast<std::int64_t>(records_.size() / 2) + 3);
  Put16(out, objects), Put32(out, 0), Put16(out, 0);
  out.insert(out.end(), records_.begin(), records_.end());
  Put32(out, 3), Put16(out, 0);  // end of file
  return out;
}

Emf& Emf::Record(std::uint32_t type, std::initializer_list<std::int64_t> values) {
  Bytes params;
  for (std::int64_t v : values) Put32(params, v);
  return Raw(type, params);
}

// Sizes here are in bytes, including the 8 of type and size. Nothing is padded, so `params` should
// be a multiple of 4 long.
Emf& Emf::Raw(std::uint32_t type, const Bytes& params) {
  Put32(records_, type);
  Put32(records_, 8 + static_cast<std::int64_t>(params.size()));
  records_.insert(records_.end(), params.begin(), params.end());
  ++count_;
  return *this;
}

Emf& Emf::Repeat(int count, std::uint32_t type, std::initializer_list<std::int64_t> values) {
  for (int i = 0; i < count; ++i) Record(type, values);
  return *this;
}

// Call it last before Build, as later records would add to the size. With no records yet, 88 + 20
// + 8 = 116 bytes are used, so PadTo(200) adds 84 zeros.
Emf& Emf::PadTo(std::size_t file_bytes) {
  const std::size_t used = kEmfHeaderBytes + records_.size() + kEmfEofBytes + 8;
  if (file_bytes < used || (file_bytes - used) % 4 != 0) {
    throw std::logic_error("test: cannot pad the metafile to that size");
  }
  return Raw(70, Bytes(file_bytes - used, 0));  // EMR_GDICOMMENT
}

Bytes Emf::Build(Rect frame, int handles) const {
  Bytes out;
  Put32(out, 1), Put32(out, kEmfHeaderBytes);
  Put32(out, 0), Put32(out, 0), Put32(out, 100), Put32(out, 100);  // bounds
  Put32(out, frame.left), Put32(out, frame.top), Put32(out, frame.right), Put32(out, frame.bottom);
  Put32(out, 0x464D4520), Put32(out, 0x10000);
  Put32(out, static_cast<std::int64_t>(kEmfHeaderBytes + records_.size() + kEmfEofBytes));
  // The header and the end record count as records too.
  Put32(out, count_ + 2);
  Put16(out, handles), Put16(out, 0);
  Put32(out, 0), Put32(out, 0), Put32(out, 0);
  // A device of 960 pixels over 254 mm has 96 pixels to the inch, so a frame side of 2540
  // hundredths of a millimetre is 96 pixels.
  Put32(out, 960), Put32(out, 960), Put32(out, 254), Put32(out, 254);
  out.insert(out.end(), records_.begin(), records_.end());
  Put32(out, 14), Put32(out, kEmfEofBytes), Put32(out, 0), Put32(out, 0), Put32(out, kEmfEofBytes);
  return out;
}

}  // namespace tilvex::testing
