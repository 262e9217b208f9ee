// Little-endian fields of the Windows file formats (icons, cursors, RIFF,
// metafiles, bitmap headers), read from byte spans whose bounds the caller
// has checked.
#ifndef TILVEX_PICTURE_LITTLE_ENDIAN_H_
#define TILVEX_PICTURE_LITTLE_ENDIAN_H_

#include <cstddef>
#include <cstdint>

namespace tilvex {

inline std::uint16_t Le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}
inline std::int16_t LeS16(const std::uint8_t* p) { return static_cast<std::int16_t>(Le16(p)); }
inline std::int32_t LeS32(const std::uint8_t* p) { return static_cast<std::int32_t>(Le32(p)); }

inline void PutLe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutLe32(std::uint8_t* p, std::uint32_t v) {
  PutLe16(p, v);
  PutLe16(p + 2, v >> 16);
}

}  // namespace tilvex

#endif  // TILVEX_PICTURE_LITTLE_ENDIAN_H_
