// Little-endian stores, in place or appended, for the writers of BMP and
// GIF files and for headers patched before they are read.
#ifndef TILVEX_PICTURE_BYTE_WRITER_H_
#define TILVEX_PICTURE_BYTE_WRITER_H_

#include <cstdint>

#include "picture/picture.h"

namespace tilvex {

inline void StoreU16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void StoreU32(std::uint8_t* p, std::uint32_t v) {
  StoreU16(p, v);
  StoreU16(p + 2, v >> 16);
}
inline void AppendU16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void AppendU32(Bytes& out, std::uint32_t v) {
  AppendU16(out, v);
  AppendU16(out, v >> 16);
}

}  // namespace tilvex

#endif  // TILVEX_PICTURE_BYTE_WRITER_H_
