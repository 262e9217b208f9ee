/*
 * Writes GIF files byte by byte for the tests and reads palette indices back out of rasters.
 * LiteralImageData turns pixels into codes with their widths, PackCodes joins these into bytes,
 * and ImageData cuts the bytes into the sub-blocks that GifFile::Image appends. The GifFile
 * constructor writes the header and screen, and each later call adds its block to the same buffer,
 * so the order of calls is the order in the file. That order is not checked, which lets tests
 * build malformed files as well.
 */
#include "tests/gif/gif_fixture.h"

#include <stdexcept>

#include "picture/color.h"
#include "picture/error.h"
#include "picture/raster.h"

namespace tilvex::testing {

// Codes 4, 1 and 5 of 3 bits each add up to 4 + (1 << 3) + (5 << 6) = 0x14C and come out as the
// bytes 0x4C, 0x01. A code must fit its width, or its upper bits run into the next one.
Bytes PackCodes(const std::vector<std::pair<int, int>>& codes_and_widths) {
  Bytes out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (auto [code, width] : codes_and_widths) {
    buffer |= static_cast<std::uint32_t>(code) << bits;
    bits += width;
    while (bits >= 8) {
      out.push_back(static_cast<std::uint8_t>(buffer));
      buffer >>= 8;
      bits -= 8;
    }
  }
  // The last bits are padded with zeros to a full byte.
  if (bits > 0) out.push_back(static_cast<std::uint8_t>(buffer));
  return out;
}

// With the default block size, 300 packed bytes become blocks of 255 and 45. The block size must
// be 1 to 255, as the length has to fit one byte and the loop advances by it.
Bytes ImageData(int min_code_size, const Bytes& packed, int block_size) {
  Bytes out{static_cast<std::uint8_t>(min_code_size)};
  for (std::size_t i = 0; i < packed.size(); i += block_size) {
    const std::size_t n = std::min<std::size_t>(block_size, packed.size() - i);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), packed.begin() + i, packed.begin() + i + n);
  }
  out.push_back(0);
  return out;
}

Bytes LiteralImageData(int min_code_size, const std::vector<int>& pixels, bool leading_clear) {
  const int clear = 1 << min_code_size;
  std::vector<std::pair<int, int>> codes;
  // The clear and end codes lie just above the pixel values, so codes start one bit wider than the
  // pixels.
  int width = min_code_size + 1;
  int next_free = clear + 2;
  bool after_clear = true;
  if (leading_clear) codes.push_back({clear, width});
  for (int pixel : pixels) {
    codes.push_back({pixel, width});
    // A decoder adds no table entry for the first code after a clear, as there is no previous code
    // to extend.
    if (after_clear) {
      after_clear = false;
      continue;
    }
    // With a code size of 2, next_free starts at 6; the second pixel makes it 7 and the third 8,
    // so the fourth is written with 4 bits.
    if (++next_free == (1 << width) && width < 12) ++width;
    // The clear code itself still has the old width; only the codes after it start narrow again.
    if (next_free >= 4094) {
      codes.push_back({clear, width});
      width = min_code_size + 1;
      next_free = clear + 2;
      after_clear = true;
    }
  }
  codes.push_back({clear + 1, width});
  return ImageData(min_code_size, PackCodes(codes));
}

namespace {
// The format stores a table's size as a power of two, so a count such as 5 or 1 throws.
int TableBits(std::size_t count) {
  int bits = 1;
  while ((std::size_t{1} << bits) < count) ++bits;
  if ((std::size_t{1} << bits) != count) throw std::logic_error("table size not a power of 2");
  return bits;
}
// Low byte first: 300 becomes 0x2C, 0x01.
void Put16(Bytes& out, int value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
}  // namespace

GifFile::GifFile(int width, int height, std::vector<std::uint32_t> global_colors,
                 std::string version, int background) {
  const std::string head = "GIF" + version;
  bytes_.assign(head.begin(), head.end());
  Put16(bytes_, width);
  Put16(bytes_, height);
  const int bits = global_colors.empty() ? 1 : TableBits(global_colors.size());
  // The top bit announces a global table, and the low three bits hold its size exponent less one.
  // For 16 colours the byte is 0x80 | 0x30 | 0x03 = 0xB3.
  bytes_.push_back(static_cast<std::uint8_t>((global_colors.empty() ? 0 : 0x80) |
                                             ((bits - 1) << 4) | (bits - 1)));
  bytes_.push_back(static_cast<std::uint8_t>(background));
  bytes_.push_back(0);
  Table(global_colors);
}

void GifFile::Table(const std::vector<std::uint32_t>& colors) {
  for (std::uint32_t c : colors) {
    bytes_.push_back(RedOf(c));
    bytes_.push_back(GreenOf(c));
    bytes_.push_back(BlueOf(c));
  }
}

// Each string must be 1 to 255 bytes long, since a length byte of 0 ends the chain.
void GifFile::SubBlocks(const std::vector<std::string>& blocks) {
  for (const std::string& block : blocks) {
    bytes_.push_back(static_cast<std::uint8_t>(block.size()));
    bytes_.insert(bytes_.end(), block.begin(), block.end());
  }
  bytes_.push_back(0);
}

GifFile& GifFile::GraphicControl(int delay, int transparent_index, int disposal) {
  // Bit 0 marks the transparent index as valid, and disposal starts at bit 2: disposal 2 with an
  // index gives 9.
  const int flags = (transparent_index >= 0 ? 1 : 0) | (disposal << 2);
  bytes_.insert(bytes_.end(), {0x21, 0xF9, 4, static_cast<std::uint8_t>(flags)});
  Put16(bytes_, delay);
  bytes_.push_back(static_cast<std::uint8_t>(transparent_index >= 0 ? transparent_index : 0));
  bytes_.push_back(0);
  return *this;
}

GifFile& GifFile::Comment(const std::vector<std::string>& lines) {
  bytes_.insert(bytes_.end(), {0x21, 0xFE});
  SubBlocks(lines);
  return *this;
}

// The length byte is fixed at 11, so the id must have exactly 11 characters, as "NETSCAPE2.0" has.
GifFile& GifFile::Application(const std::string& id, const Bytes& first_block) {
  bytes_.insert(bytes_.end(), {0x21, 0xFF, 11});
  bytes_.insert(bytes_.end(), id.begin(), id.end());
  SubBlocks({std::string(first_block.begin(), first_block.end())});
  return *this;
}

GifFile& GifFile::PlainText() {
  bytes_.insert(bytes_.end(), {0x21, 0x01, 12});
  bytes_.insert(bytes_.end(), 12, 0);
  SubBlocks({"text"});
  return *this;
}

GifFile& GifFile::Image(int left, int top, int width, int height, const Bytes& data,
                        std::vector<std::uint32_t> local_colors, bool interlaced) {
  bytes_.push_back(0x2C);
  Put16(bytes_, left);
  Put16(bytes_, top);
  Put16(bytes_, width);
  Put16(bytes_, height);
  // The interlaced argument only sets the flag; the data must already have its rows in interlaced
  // order. Eight local colours with interlacing give 0x40 | 0x80 | 2 = 0xC2.
  int packed = interlaced ? 0x40 : 0;
  if (!local_colors.empty()) packed |= 0x80 | (TableBits(local_colors.size()) - 1);
  bytes_.push_back(static_cast<std::uint8_t>(packed));
  Table(local_colors);
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return *this;
}

GifFile& GifFile::Raw(const Bytes& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

GifFile& GifFile::Trailer() {
  bytes_.push_back(0x3B);
  return *this;
}

// Meant for palette rasters of 1, 4 or 8 bits; the default branch reads any other depth as 1 bit.
std::vector<int> RasterIndices(const Raster& raster) {
  std::vector<int> out;
  const int bpp = raster.BitsPerPixel();
  for (int y = 0; y < raster.Height(); ++y) {
    const std::uint8_t* row = raster.Row(y);
    for (int x = 0; x < raster.Width(); ++x) {
      switch (bpp) {
        case 8:
          out.push_back(row[x]);
          break;
        case 4:
          // The left pixel of a pair is in the high half of the byte: 0xB3 holds 11, then 3.
          out.push_back((row[x / 2] >> ((x & 1) ? 0 : 4)) & 15);
          break;
        default:
          // The leftmost pixel is the highest bit, so x = 10 is bit 5 of byte 1.
          out.push_back((row[x / 8] >> (7 - x % 8)) & 1);
          break;
      }
    }
  }
  return out;
}

}  // namespace tilvex::testing
