#include "gif/lzw_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "picture/error.h"

namespace tilvex {
namespace {

constexpr int kMaxCodeWidth = 12;
constexpr int kTableSize = 1 << kMaxCodeWidth;  // codes 0..4095
// A string chain longer than this only comes from damaged data.
constexpr int kStackLimit = 4096;
// Room after the last pixel: one string may run past it (at most
// kStackLimit + 2 pixels), and string copies move 8 bytes at a time.
constexpr std::size_t kOutputSlack = 2 * (kStackLimit + 2) + 16;
// Zero bytes after the code bytes, so that the bit reader always loads
// 8 bytes at once.
constexpr std::size_t kInputPadding = 16;

// The code bytes of all data sub-blocks joined, without their length bytes.
// Codes are packed least significant bit first across sub-blocks, so the
// joined bytes read as one bit stream.
struct JoinedCodes {
  std::vector<std::uint8_t> bytes;  // followed by kInputPadding zeros
  std::size_t size = 0;
  // For progress: for each non-empty sub-block, the bit count of the joined
  // bytes up to its end, and the position in the encoded data after it.
  struct BlockEnd {
    std::uint64_t bit_end;
    std::size_t data_position;
  };
  std::vector<BlockEnd> block_ends;
};

JoinedCodes JoinSubBlocks(ByteSpan encoded, bool want_block_ends) {
  JoinedCodes joined;
  joined.bytes.resize(encoded.size() + kInputPadding);
  std::uint8_t* out = joined.bytes.data();
  std::size_t position = 1;  // after the minimum code size byte
  while (position < encoded.size()) {
    const std::size_t length =
        std::min<std::size_t>(encoded[position], encoded.size() - position - 1);
    ++position;
    if (length == 0) continue;  // an empty sub-block loads nothing; go on
    std::memcpy(out + joined.size, encoded.data() + position, length);
    joined.size += length;
    position += length;
    if (want_block_ends) joined.block_ends.push_back({joined.size * 8, position});
  }
  return joined;
}

// Reads codes of a given width from the joined bytes.
class BitReader {
 public:
  explicit BitReader(const JoinedCodes& codes)
      : next_(codes.bytes.data()), bits_left_(static_cast<std::int64_t>(codes.size) * 8) {}

  // False when fewer than `width` bits remain: the data has run out.
  bool Next(int width, std::uint32_t mask, std::uint32_t& code) {
    if (bits_left_ < width) return false;
    if (buffered_ < width) {
      std::uint64_t word;
      std::memcpy(&word, next_, 8);
      word = LittleEndian(word);
      buffer_ |= word << buffered_;
      next_ += (63 - buffered_) >> 3;
      buffered_ |= 56;
    }
    code = static_cast<std::uint32_t>(buffer_) & mask;
    buffer_ >>= width;
    buffered_ -= width;
    bits_left_ -= width;
    consumed_ += width;
    return true;
  }
  std::uint64_t Consumed() const { return consumed_; }

 private:
  static std::uint64_t LittleEndian(std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) return __builtin_bswap64(word);
    return word;
  }
  const std::uint8_t* next_;
  std::uint64_t buffer_ = 0;
  int buffered_ = 0;
  std::int64_t bits_left_;
  std::uint64_t consumed_ = 0;
};

// Tells `progress` of the position in the encoded data each time it moves:
// a sub-block counts as read once a code needs a bit of it.
class ProgressTracker {
 public:
  ProgressTracker(const JoinedCodes& codes, std::size_t data_size, const ProgressObserver& progress)
      : ends_(codes.block_ends), data_size_(data_size), progress_(progress) {}

  void Update(std::uint64_t bits_needed) {
    std::size_t position = data_size_;
    while (block_ < ends_.size() && ends_[block_].bit_end < bits_needed) ++block_;
    if (block_ < ends_.size()) position = ends_[block_].data_position;
    if (position == reported_) return;
    reported_ = position;
    progress_(ProgressStage::kRunning, static_cast<int>(position * 100 / data_size_), "");
  }

 private:
  const std::vector<JoinedCodes::BlockEnd>& ends_;
  std::size_t data_size_;
  const ProgressObserver& progress_;
  std::size_t block_ = 0;
  std::size_t reported_ = 1;  // the code size byte has been read
};

struct Tables {
  std::uint16_t prefix[kTableSize];
  std::uint8_t suffix[kTableSize];
  // Strings whose whole chain was defined since the last clear code sit
  // in the output already: length and start of one occurrence. Length 0
  // marks a string that must be followed through the table (damaged data).
  std::uint16_t length[kTableSize];
  std::uint32_t start[kTableSize];
  // Pixel values of one string, last pixel first.
  std::uint8_t stack[kStackLimit + 4];
};

// Copies a string that lies wholly before `to` in the same buffer; writes
// up to 7 bytes past its end, which later pixels overwrite.
inline void CopyString(std::uint8_t* to, const std::uint8_t* from, std::size_t length) {
  for (std::size_t i = 0; i < length; i += 8) {
    std::uint64_t chunk;
    std::memcpy(&chunk, from + i, 8);
    std::memcpy(to + i, &chunk, 8);
  }
}

// Decodes the codes into `out`, one byte per pixel in the order the pixels
// arrive (rows in interlaced order when the frame is interlaced). Returns
// true when the data was found damaged.
template <bool kReport>
bool DecodeCodes(int min_code_size, bool damaged, std::uint8_t pixel_mask, const JoinedCodes& codes,
                 std::uint8_t* out, std::size_t total, ProgressTracker* tracker) {
  auto tables = std::make_unique<Tables>();  // zero-filled
  std::uint16_t* const prefix = tables->prefix;
  std::uint8_t* const suffix = tables->suffix;
  std::uint16_t* const length = tables->length;
  std::uint32_t* const start = tables->start;

  const std::uint32_t clear_code = 1u << min_code_size;
  const std::uint32_t end_code = clear_code + 1;
  const std::uint32_t first_free = clear_code + 2;
  int code_width = min_code_size + 1;
  std::uint32_t growth_limit = 1u << code_width;
  std::uint32_t code_mask = growth_limit - 1;
  std::uint32_t next_free = first_free;
  bool table_full = false;

  // The code before the current one and what it put out: start, length,
  // and whether that output is its string in the table for good.
  std::uint32_t previous = 0;
  std::size_t previous_start = 0;
  std::uint32_t previous_length = 0;
  bool previous_settled = false;
  std::uint8_t first_pixel = 0;  // first pixel of the string last put out

  std::size_t pos = 0;
  BitReader reader(codes);
  std::uint32_t code;
  if (!reader.Next(code_width, code_mask, code)) return damaged;
  while (code != end_code && pos < total) {
    if (code == clear_code) {
      code_width = min_code_size + 1;
      growth_limit = 1u << code_width;
      code_mask = growth_limit - 1;
      next_free = first_free;
      if (!reader.Next(code_width, code_mask, code)) break;
      // The code after a clear code is one pixel, whatever it is.
      previous = code;
      first_pixel = static_cast<std::uint8_t>(code) & pixel_mask;
      out[pos] = first_pixel;
      previous_start = pos;
      previous_length = 1;
      previous_settled = code < clear_code;
      ++pos;
      table_full = false;
    } else {
      // Damage found in the code size byte lets only clear codes through.
      if (damaged) break;
      std::uint32_t out_length;
      bool settled;
      if (code < clear_code) {
        out[pos] = static_cast<std::uint8_t>(code) & pixel_mask;
        out_length = 1;
        settled = true;
      } else if (code < next_free && length[code] != 0) {
        out_length = length[code];
        CopyString(out + pos, out + start[code], out_length);
        settled = true;
      } else if (code >= next_free && previous_settled) {
        // The string being defined right now: the previous string and its
        // own first pixel.
        CopyString(out + pos, out + previous_start, previous_length);
        out[pos + previous_length] = first_pixel;
        out_length = previous_length + 1;
        settled = code == next_free;
      } else {
        // Follow the chain through the table, as damaged data may have
        // linked it through codes that are redefined later.
        std::uint8_t* const stack = tables->stack;
        int depth = 0;
        std::uint32_t c = code;
        if (c >= next_free) {
          stack[depth++] = first_pixel;
          c = previous;
        }
        while (c >= clear_code) {
          if (depth > kStackLimit) return true;
          stack[depth++] = suffix[c];
          c = prefix[c];
        }
        stack[depth++] = static_cast<std::uint8_t>(c) & pixel_mask;
        for (int i = 0; i < depth; ++i) out[pos + i] = stack[depth - 1 - i];
        out_length = depth;
        settled = false;
      }
      first_pixel = out[pos];
      if (!table_full) {
        prefix[next_free] = static_cast<std::uint16_t>(previous);
        suffix[next_free] = first_pixel;
        length[next_free] = previous_settled ? static_cast<std::uint16_t>(previous_length + 1) : 0;
        start[next_free] = static_cast<std::uint32_t>(previous_start);
        if (++next_free == growth_limit) {
          if (code_width < kMaxCodeWidth) {
            ++code_width;
            growth_limit <<= 1;
            code_mask = growth_limit - 1;
          } else {
            table_full = true;
          }
        }
      }
      previous = code;
      previous_start = pos;
      previous_length = out_length;
      previous_settled = settled;
      pos += out_length;
    }
    if (!reader.Next(code_width, code_mask, code)) break;
    if constexpr (kReport) tracker->Update(reader.Consumed());
  }
  return damaged;
}

// Row of each pixel row in arrival order: 0, 8, 16, ..., then 4, 12, ...,
// then 2, 6, 10, ..., then 1, 3, 5, ... for an interlaced frame.
std::vector<int> ArrivalRows(int height, bool interlaced) {
  std::vector<int> rows;
  rows.reserve(height);
  if (!interlaced) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  static constexpr int kFirst[] = {0, 4, 2, 1};
  static constexpr int kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = kFirst[pass]; y < height; y += kStep[pass]) rows.push_back(y);
  }
  return rows;
}

// Puts rows of one byte per pixel into the target rows at its depth.
void PlaceRows(const std::uint8_t* pixels, const LzwTarget& target) {
  const std::vector<int> rows = ArrivalRows(target.height, target.interlaced);
  const std::size_t width = static_cast<std::size_t>(target.width);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::uint8_t* from = pixels + k * width;
    std::uint8_t* to = target.pixels + target.stride * rows[k];
    switch (target.bits_per_pixel) {
      case 8:
        std::memcpy(to, from, width);
        break;
      case 4:
        for (std::size_t x = 0; x < width; ++x) {
          to[x >> 1] |= static_cast<std::uint8_t>(from[x] << ((x & 1) ? 0 : 4));
        }
        break;
      default:
        for (std::size_t x = 0; x < width; ++x) {
          to[x >> 3] |= static_cast<std::uint8_t>(from[x] << (7 - (x & 7)));
        }
        break;
    }
  }
}

}  // namespace

bool DecodeRasterData(ByteSpan encoded, const LzwTarget& target, const ProgressObserver& progress) {
  if (progress) progress(ProgressStage::kStarting, 0, "");
  bool damaged = false;
  try {
    if (encoded.empty()) Fail(kStreamReadError);
    int min_code_size = encoded[0];
    if (min_code_size < 2 || min_code_size > 9) {
      damaged = true;
      min_code_size = std::clamp(min_code_size, 2, 9);
    }
    const std::uint8_t pixel_mask = static_cast<std::uint8_t>((1u << target.color_bits) - 1);
    const std::size_t total =
        static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height);
    if (total > 0) {
      const JoinedCodes codes = JoinSubBlocks(encoded, static_cast<bool>(progress));
      std::vector<std::uint8_t> pixels(total + kOutputSlack);
      if (progress) {
        ProgressTracker tracker(codes, encoded.size(), progress);
        damaged = DecodeCodes<true>(min_code_size, damaged, pixel_mask, codes, pixels.data(), total,
                                    &tracker);
      } else {
        damaged = DecodeCodes<false>(min_code_size, damaged, pixel_mask, codes, pixels.data(),
                                     total, nullptr);
      }
      PlaceRows(pixels.data(), target);
    }
  } catch (const std::exception& failure) {
    if (progress) progress(ProgressStage::kEnding, 0, failure.what());
    throw;
  }
  if (progress) progress(ProgressStage::kEnding, 100, "");
  return damaged;
}

}  // namespace tilvex
