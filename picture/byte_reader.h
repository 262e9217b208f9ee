// Bounds-checked little-endian reads over bytes from outside.
#ifndef TILVEX_PICTURE_BYTE_READER_H_
#define TILVEX_PICTURE_BYTE_READER_H_

#include <cstddef>
#include <cstdint>

#include "picture/error.h"
#include "picture/picture.h"

namespace tilvex {

class ByteReader {
 public:
  explicit ByteReader(ByteSpan bytes) : bytes_(bytes) {}

  std::size_t Position() const { return position_; }
  std::size_t Remaining() const { return bytes_.size() - position_; }
  bool AtEnd() const { return position_ >= bytes_.size(); }
  ByteSpan All() const { return bytes_; }

  // Each read fails with "Stream read error" when the bytes run out.
  const std::uint8_t* Take(std::size_t count) {
    if (count > Remaining()) Fail(kStreamReadError);
    const std::uint8_t* at = bytes_.data() + position_;
    position_ += count;
    return at;
  }
  void Skip(std::size_t count) { Take(count); }
  void Seek(std::size_t position) {
    if (position > bytes_.size()) Fail(kStreamReadError);
    position_ = position;
  }
  std::uint8_t U8() { return *Take(1); }
  std::uint16_t U16() {
    const std::uint8_t* p = Take(2);
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
  }
  std::uint32_t U32() {
    const std::uint8_t* p = Take(4);
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
  }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }

 private:
  ByteSpan bytes_;
  std::size_t position_ = 0;
};

inline std::uint32_t LoadU32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}
inline std::uint16_t LoadU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::int16_t LoadS16(const std::uint8_t* p) { return static_cast<std::int16_t>(LoadU16(p)); }
inline std::int32_t LoadS32(const std::uint8_t* p) { return static_cast<std::int32_t>(LoadU32(p)); }
inline void StoreU16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void StoreU32(std::uint8_t* p, std::uint32_t v) {
  StoreU16(p, v);
  StoreU16(p + 2, v >> 16);
}

}  // namespace tilvex

#endif  // TILVEX_PICTURE_BYTE_READER_H_
