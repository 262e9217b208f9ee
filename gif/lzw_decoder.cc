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
// Bytes a string copy may write past the string's end.
constexpr std::size_t kCopyOverrun = 8;

// Reads codes least significant bit first across the data sub-blocks, as
// if they were one run of bytes. Inside a sub-block it loads 8 bytes at a
// time; near a sub-block's end it goes byte by byte and steps over the
// length bytes (a length of 0 loads nothing and reading goes on).
template <bool kCount>
class BitReader {
 public:
  explicit BitReader(ByteSpan encoded)
      : next_(encoded.data() + 1),
        block_end_(next_),
        data_end_(encoded.data() + encoded.size()),
        data_start_(encoded.data()) {}

  // False when the data cannot give `width` more bits.
  bool Next(int width, std::uint32_t mask, std::uint32_t& code) {
    if (buffered_ < width) {
      if (block_end_ - next_ >= 8) {
        std::uint64_t word;
        std::memcpy(&word, next_, 8);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        buffer_ |= word << buffered_;
        next_ += (63 - buffered_) >> 3;
        buffered_ |= 56;
      } else if (!RefillByBytes(width)) {
        return false;
      }
    }
    code = static_cast<std::uint32_t>(buffer_) & mask;
    buffer_ >>= width;
    buffered_ -= width;
    if constexpr (kCount) consumed_ += width;
    return true;
  }
  std::uint64_t Consumed() const { return consumed_; }

 private:
  bool RefillByBytes(int width) {
    while (buffered_ <= 56) {
      if (next_ == block_end_) {
        if (block_end_ >= data_end_) break;
        const std::size_t length = *block_end_;
        next_ = block_end_ + 1;
        block_end_ = next_ + std::min<std::size_t>(length, data_end_ - next_);
        continue;
      }
      buffer_ |= std::uint64_t{*next_++} << buffered_;
      buffered_ += 8;
    }
    return buffered_ >= width;
  }

  const std::uint8_t* next_;
  const std::uint8_t* block_end_;
  const std::uint8_t* const data_end_;
  const std::uint8_t* const data_start_;
  std::uint64_t buffer_ = 0;
  int buffered_ = 0;
  std::uint64_t consumed_ = 0;
};

// Tells `progress` of the position in the encoded data each time it moves:
// a sub-block counts as read once a code needs a bit of it.
class ProgressTracker {
 public:
  ProgressTracker(ByteSpan encoded, const ProgressObserver& progress)
      : data_size_(encoded.size()), progress_(progress) {
    // For each non-empty sub-block: the code bits up to its end, and the
    // position in the data after it.
    std::uint64_t bits = 0;
    for (std::size_t position = 1; position < encoded.size();) {
      const std::size_t length =
          std::min<std::size_t>(encoded[position], encoded.size() - position - 1);
      position += 1 + length;
      bits += 8 * length;
      if (length > 0) ends_.push_back({bits, position});
    }
  }

  void Update(std::uint64_t bits_needed) {
    std::size_t position = data_size_;
    while (block_ < ends_.size() && ends_[block_].bit_end < bits_needed) ++block_;
    if (block_ < ends_.size()) position = ends_[block_].data_position;
    if (position == reported_) return;
    reported_ = position;
    progress_(ProgressStage::kRunning, static_cast<int>(position * 100 / data_size_), "");
  }

 private:
  struct BlockEnd {
    std::uint64_t bit_end;
    std::size_t data_position;
  };
  std::vector<BlockEnd> ends_;
  std::size_t data_size_;
  const ProgressObserver& progress_;
  std::size_t block_ = 0;
  std::size_t reported_ = 1;  // the code size byte has been read
};

// One slot more than there are codes: once the table is full, new strings
// go to the last slot, which no code reads.
constexpr int kSlots = kTableSize + 1;

// A code's string: its prefix code and last pixel, and, when the whole
// string sits in the output already, where one copy of it starts and its
// length. Single pixels point into Tables::literals. Length 0 marks a code
// that must be followed through the prefix chain: clear and end codes, and
// strings of damaged data linked through codes that a later clear code
// redefines.
struct Entry {
  const std::uint8_t* start;
  std::uint16_t length;
  std::uint16_t prefix;
  std::uint8_t suffix;
};

struct Tables {
  Entry entries[kSlots];
  std::uint8_t literals[512 + kCopyOverrun];  // copies read 8 bytes
  // Pixel values of one string, last pixel first.
  std::uint8_t stack[kStackLimit + 4];
};

// Copies `length` bytes that lie wholly before `to`, 8 at a time: writes up
// to kCopyOverrun - 1 bytes past the end, which later pixels overwrite.
inline void CopyString(std::uint8_t* to, const std::uint8_t* from, std::size_t length) {
  std::size_t i = 0;
  do {
    std::uint64_t chunk;
    std::memcpy(&chunk, from + i, 8);
    std::memcpy(to + i, &chunk, 8);
    i += 8;
  } while (i < length);
}

// Decodes the codes into `out`: `total` pixels, one byte each, in the order
// they arrive. Returns true when the data was found damaged; `written` ends
// as the count of pixels put out (at most `total`).
//
// Every string put out is a string put out before plus one pixel, and the
// output is written once, in order; so a code is put out by copying one
// earlier occurrence of its string. The chain of prefixes is followed only
// for codes of damaged data (length 0).
template <bool kReport>
bool DecodeCodes(ByteSpan encoded, int min_code_size, bool damaged, std::uint8_t pixel_mask,
                 std::uint8_t* out, std::size_t total, ProgressTracker* tracker,
                 std::size_t& written) {
  // Entries are written before they are read, except that a damaged chain
  // may reach entries never written: those read as zeros.
  std::unique_ptr<Tables> tables(new Tables);
  Entry* const entries = tables->entries;
  std::memset(entries, 0, sizeof tables->entries);

  const std::uint32_t clear_code = 1u << min_code_size;
  const std::uint32_t end_code = clear_code + 1;
  const std::uint32_t first_free = clear_code + 2;
  for (std::uint32_t c = 0; c < clear_code; ++c) {
    tables->literals[c] = static_cast<std::uint8_t>(c) & pixel_mask;
    entries[c].start = &tables->literals[c];
    // Damage found in the code size byte lets only clear codes through.
    entries[c].length = damaged ? 0 : 1;
  }

  int code_width = min_code_size + 1;
  std::uint32_t growth_limit = 1u << code_width;
  // The code the next string gets; kTableSize once the table is full.
  std::uint32_t next_free = first_free;

  // The code before the current one, where its output starts (the first
  // byte there is the first pixel of the string last put out), and the
  // length of the string the next entry gets: that output plus one pixel,
  // or 0 when that output is not its code's string for good.
  std::uint32_t previous = 0;
  const std::uint8_t* previous_start = tables->literals;  // pixel 0
  std::uint32_t entry_length = 0;

  std::uint8_t* at = out;
  std::uint8_t* const end = out + total;
  // Strings that end before this copy 8 bytes at a time.
  const std::uint8_t* const fast_end = total > kCopyOverrun ? end - kCopyOverrun : out;

  // Adds the entry of the previous string plus `pixel`; grows the width.
  auto add_entry = [&](std::uint8_t pixel) {
    Entry& entry = entries[next_free];
    entry.start = previous_start;
    entry.length = static_cast<std::uint16_t>(entry_length);
    entry.prefix = static_cast<std::uint16_t>(previous);
    entry.suffix = pixel;
    if (next_free < kTableSize && ++next_free == growth_limit && code_width < kMaxCodeWidth) {
      ++code_width;
      growth_limit <<= 1;
    }
  };

  BitReader<kReport> reader(encoded);
  // The data starts as if right after a clear code: its first code is one
  // pixel and defines no string, whether a clear code comes first or not
  // (giflib and the browsers read it so).
  std::uint32_t code = clear_code;
  bool more = true;
  while (more) {
    if (code < next_free) {
      const Entry& entry = entries[code];
      const std::uint32_t string_length = entry.length;
      if (string_length != 0 && at < fast_end &&
          string_length <= static_cast<std::size_t>(fast_end - at)) {
        // The common case: a known string, far from the end.
        const std::uint8_t* from = entry.start;
        CopyString(at, from, string_length);
        add_entry(from[0]);
        previous = code;
        previous_start = at;
        entry_length = string_length + 1;
        at += string_length;
        more = reader.Next(code_width, growth_limit - 1, code);
        if constexpr (kReport) tracker->Update(reader.Consumed());
        continue;
      }
    }
    if (at >= end || code == end_code) break;
    const std::size_t room = end - at;
    const std::uint8_t first_pixel = *previous_start;
    std::uint32_t out_length;
    bool settled;
    if (code == clear_code) {
      code_width = min_code_size + 1;
      growth_limit = 1u << code_width;
      next_free = first_free;
      if (!reader.Next(code_width, growth_limit - 1, code)) break;
      // Clear codes may follow each other; an end code here ends the data.
      if (code == clear_code) continue;
      if (code == end_code) break;
      // The code after a clear code is one pixel, whatever its value.
      previous = code;
      *at = static_cast<std::uint8_t>(code) & pixel_mask;
      previous_start = at;
      entry_length = code < clear_code ? 2 : 0;
      ++at;
      more = reader.Next(code_width, growth_limit - 1, code);
      if constexpr (kReport) tracker->Update(reader.Consumed());
      continue;
    }
    if (damaged) break;
    if (code < next_free && entries[code].length != 0) {
      // A known string that reaches the end of the frame.
      out_length = entries[code].length;
      std::memcpy(at, entries[code].start, std::min<std::size_t>(out_length, room));
      settled = true;
    } else if (code >= next_free && entry_length != 0) {
      // The string being defined right now: the previous string and its
      // own first pixel.
      const std::uint32_t previous_length = entry_length - 1;
      out_length = entry_length;
      if (out_length + kCopyOverrun <= room) {
        CopyString(at, previous_start, previous_length);
      } else {
        std::memcpy(at, previous_start, std::min<std::size_t>(previous_length, room));
      }
      if (previous_length < room) at[previous_length] = first_pixel;
      settled = code == next_free;
    } else {
      // Follow the chain through the table, last pixel first.
      std::uint8_t* const stack = tables->stack;
      int depth = 0;
      std::uint32_t c = code;
      if (c >= next_free) {
        stack[depth++] = first_pixel;
        c = previous;
      }
      while (c >= clear_code) {
        if (depth > kStackLimit) {
          written = at - out;
          return true;
        }
        stack[depth++] = entries[c].suffix;
        c = entries[c].prefix;
      }
      stack[depth++] = static_cast<std::uint8_t>(c) & pixel_mask;
      const int shown = static_cast<int>(std::min<std::size_t>(depth, room));
      for (int i = 0; i < shown; ++i) at[i] = stack[depth - 1 - i];
      out_length = depth;
      settled = false;
    }
    add_entry(*at);
    previous = code;
    previous_start = at;
    entry_length = settled ? out_length + 1 : 0;
    at += std::min<std::size_t>(out_length, room);
    more = reader.Next(code_width, growth_limit - 1, code);
    if constexpr (kReport) tracker->Update(reader.Consumed());
  }
  written = at - out;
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

// Puts the first `row_count` arrived rows, one byte per pixel, into the
// target rows at its depth.
void PlaceRows(const std::uint8_t* pixels, std::size_t row_count, const LzwTarget& target) {
  const std::vector<int> rows = ArrivalRows(target.height, target.interlaced);
  const std::size_t width = static_cast<std::size_t>(target.width);
  for (std::size_t k = 0; k < row_count; ++k) {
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
    if (encoded.empty()) Fail(Fault::kStreamRead);
    int min_code_size = encoded[0];
    if (min_code_size < 2 || min_code_size > 9) {
      damaged = true;
      min_code_size = std::clamp(min_code_size, 2, 9);
    }
    const std::uint8_t pixel_mask = static_cast<std::uint8_t>((1u << target.color_bits) - 1);
    const std::size_t total =
        static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height);
    if (total > 0) {
      // 8-bit rows that follow each other without padding take the pixels
      // directly; other layouts get them one byte each, then placed.
      const bool direct = target.bits_per_pixel == 8 && !target.interlaced &&
                          target.stride == static_cast<std::size_t>(target.width);
      // No code puts out more than kStackLimit + 2 pixels, so short data
      // reaches only the first part of a large frame: the arrival buffer
      // needs no more.
      const std::size_t max_codes = encoded.size() * 8 / (min_code_size + 1) + 1;
      // Whole rows, so that every row placed lies in the buffer.
      const std::size_t width = static_cast<std::size_t>(target.width);
      const std::size_t reachable =
          direct ? total
                 : std::min(total, (max_codes * (kStackLimit + 2) + width - 1) / width * width);
      std::unique_ptr<std::uint8_t[]> arrival;
      if (!direct) arrival.reset(new std::uint8_t[reachable]);
      std::uint8_t* const out = direct ? target.pixels : arrival.get();
      std::size_t written = 0;
      if (progress) {
        ProgressTracker tracker(encoded, progress);
        damaged = DecodeCodes<true>(encoded, min_code_size, damaged, pixel_mask, out, reachable,
                                    &tracker, written);
      } else {
        damaged = DecodeCodes<false>(encoded, min_code_size, damaged, pixel_mask, out, reachable,
                                     nullptr, written);
      }
      if (direct) {
        // A string copy may have run a few bytes past the last pixel put
        // out; pixels the data did not reach are 0.
        std::memset(out + written, 0, std::min(kCopyOverrun, total - written));
      } else {
        // Rows the data did not reach keep the target's zeros; the rest of
        // the last row reached is 0.
        const std::size_t rows = (written + width - 1) / width;
        std::memset(out + written, 0, rows * width - written);
        PlaceRows(out, rows, target);
      }
    }
  } catch (const std::exception& failure) {
    if (progress) progress(ProgressStage::kEnding, 0, failure.what());
    throw;
  }
  if (progress) progress(ProgressStage::kEnding, 100, "");
  return damaged;
}

}  // namespace tilvex
