// Bounds-checked reads over bytes from outside, and the little- and
// big-endian loads every reader of a file format uses.
#ifndef TILVEX_PICTURE_BYTE_READER_H_
#define TILVEX_PICTURE_BYTE_READER_H_

#include <cstddef>
#include <cstdint>

#include "picture/error.h"
#include "picture/picture.h"

namespace tilvex {

inline std::uint16_t LoadU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t LoadU32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}
inline std::int16_t LoadS16(const std::uint8_t* p) { return static_cast<std::int16_t>(LoadU16(p)); }
inline std::int32_t LoadS32(const std::uint8_t* p) { return static_cast<std::int32_t>(LoadU32(p)); }
// Big-endian, as PNG stores its numbers.
inline std::uint32_t LoadBigU32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

class ByteReader {
 public:
  explicit ByteReader(ByteSpan bytes) : bytes_(bytes) {}

  std::size_t Position() const { return position_; }
  // Whether a read asked for more bytes than there were: the bytes were
  // cut short, as opposed to holding something wrong.
  bool RanOut() const { return ran_out_; }

  // Each read fails with "Stream read error" when the bytes run out.
  const std::uint8_t* Take(std::size_t count) {
    if (count > bytes_.size() - position_) {
      ran_out_ = true;
      Fail(Fault::kStreamRead);
    }
    const std::uint8_t* at = bytes_.data() + position_;
    position_ += count;
    return at;
  }
  std::uint16_t U16() { return LoadU16(Take(2)); }
  std::uint32_t U32() { return LoadU32(Take(4)); }

 private:
  ByteSpan bytes_;
  std::size_t position_ = 0;
  bool ran_out_ = false;
};

}  // namespace tilvex

#endif  // TILVEX_PICTURE_BYTE_READER_H_
