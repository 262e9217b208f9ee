/*
 * Finds the orientation in an EXIF block by walking the first TIFF directory, and answers 1 as
 * soon as the data stops making sense. ExifOrientation checks the identifier, takes the byte order
 * from the first two TIFF bytes and reads the rest through TiffReader, asking Fits before it reads
 * at an offset taken from the file.
 */
#include "picture/jpeg/exif_orientation.h"

#include <cstring>

namespace tilvex {

namespace {

constexpr std::uint8_t kExifId[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr unsigned kOrientationTag = 0x0112;
constexpr unsigned kShortType = 3;

// Reads the TIFF structure in either byte order; every offset it follows
// comes from the file and is checked against the block's end.
class TiffReader {
 public:
  TiffReader(const std::uint8_t* data, std::size_t size, bool big_endian)
      : data_(data), size_(size), big_endian_(big_endian) {}

  bool Fits(std::size_t offset, std::size_t count) const {
    // Subtracting, rather than adding offset and count, keeps a huge offset from wrapping round to
    // a small sum.
    return offset <= size_ && count <= size_ - offset;
  }
  // Does not check bounds itself, and neither does U32: the caller must know that the bytes are
  // there.
  unsigned U16(std::size_t at) const {
    const std::uint8_t* p = data_ + at;
    return big_endian_ ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8);
  }
  std::uint32_t U32(std::size_t at) const {
    const std::uint8_t* p = data_ + at;
    return big_endian_ ? (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                             (std::uint32_t{p[2]} << 8) | p[3]
                       : p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
                             (std::uint32_t{p[3]} << 24);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  bool big_endian_;
};

}  // namespace

int ExifOrientation(ByteSpan app1) {
  // Six identifier bytes and the 8-byte TIFF header: with 14 bytes present, the fixed reads up to
  // tiff[7] stay inside.
  if (app1.size() < sizeof kExifId + 8 || std::memcmp(app1.data(), kExifId, sizeof kExifId) != 0) {
    return 1;
  }
  // Offsets stored in the block count from here, not from the segment's start.
  const std::uint8_t* tiff = app1.data() + sizeof kExifId;
  const std::size_t size = app1.size() - sizeof kExifId;
  bool big_endian;
  if (tiff[0] == 'I' && tiff[1] == 'I') {
    big_endian = false;
  } else if (tiff[0] == 'M' && tiff[1] == 'M') {
    big_endian = true;
  } else {
    return 1;
  }
  TiffReader in(tiff, size, big_endian);
  if (in.U16(2) != 42) return 1;
  // The orientation lives in the first directory, the main picture's.
  const std::size_t directory = in.U32(4);
  if (!in.Fits(directory, 2)) return 1;
  const unsigned count = in.U16(directory);
  for (unsigned i = 0; i < count; ++i) {
    // Entries follow the two-byte count: with the directory at 8, entry 1 starts at 8 + 2 + 12 =
    // 22.
    const std::size_t entry = directory + 2 + std::size_t{12} * i;
    if (!in.Fits(entry, 12)) return 1;
    if (in.U16(entry) != kOrientationTag) continue;
    // One SHORT, held in the entry itself.
    if (in.U16(entry + 2) != kShortType || in.U32(entry + 4) != 1) return 1;
    // A SHORT fills the first two bytes of the four-byte value field in either byte order.
    const unsigned orientation = in.U16(entry + 8);
    return orientation >= 1 && orientation <= 8 ? static_cast<int>(orientation) : 1;
  }
  return 1;
}

}  // namespace tilvex
