#include "gif/lzw_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "picture/error.h"
#include "picture/file_io.h"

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

namespace tilvex {
namespace {

// Rows of an interlaced frame arrive in four passes: pass p holds rows
// kPassFirst[p], kPassFirst[p] + kPassStep[p], ...
constexpr int kPassFirst[] = {0, 4, 2, 1};
constexpr int kPassStep[] = {8, 8, 4, 2};

std::int64_t RowsInPass(int pass, int height) {
  return height > kPassFirst[pass]
             ? (height - kPassFirst[pass] + kPassStep[pass] - 1) / kPassStep[pass]
             : 0;
}

// The row that arrives `k`-th (from 0); `height` when none does.
int RowOfArrival(std::int64_t k, int height, bool interlaced) {
  if (!interlaced) return static_cast<int>(std::min<std::int64_t>(k, height));
  for (int pass = 0; pass < 4; ++pass) {
    const std::int64_t rows = RowsInPass(pass, height);
    if (k < rows) return static_cast<int>(kPassFirst[pass] + k * kPassStep[pass]);
    k -= rows;
  }
  return height;
}

// The pass of an interlaced frame that row y arrives in.
int PassOfRow(int y) {
  if (y % 8 == 0) return 0;
  if (y % 8 == 4) return 1;
  return y % 4 == 2 ? 2 : 3;
}

// When row y arrives, counting from 0.
std::int64_t ArrivalOfRow(int y, int height, bool interlaced) {
  if (!interlaced) return y;
  std::int64_t before = 0;
  for (int pass = 0; pass < 4; ++pass) {
    if (y >= kPassFirst[pass] && (y - kPassFirst[pass]) % kPassStep[pass] == 0) {
      return before + (y - kPassFirst[pass]) / kPassStep[pass];
    }
    before += RowsInPass(pass, height);
  }
  return before;
}

// The bytes of a frame's data sub-blocks joined, as the codes run through
// them, taken a piece at a time from the data in memory or in a file. As
// BitReader steps over them, every length byte starts a sub-block (0 an
// empty one) up to the end of the data.
class JoinedData {
 public:
  // `encoded` after its code size byte.
  explicit JoinedData(ByteSpan blocks) : blocks_(blocks), end_(blocks.size()) {}
  // `bytes` bytes of a file from `offset` on.
  JoinedData(const InputFile& file, std::uint64_t offset, std::uint64_t bytes)
      : file_(&file), offset_(offset), end_(bytes) {}

  // Up to `count` joined bytes into `out`; 0 once the data ends.
  std::size_t Read(std::uint8_t* out, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
      if (block_left_ == 0) {
        if (position_ >= end_) break;
        std::uint8_t length;
        Take(&length, 1);
        block_left_ = std::min<std::uint64_t>(length, end_ - position_);
        continue;
      }
      const std::size_t n =
          static_cast<std::size_t>(std::min<std::uint64_t>(block_left_, count - got));
      Take(out + got, n);
      got += n;
      block_left_ -= n;
    }
    return got;
  }

 private:
  void Take(std::uint8_t* out, std::size_t count) {
    if (file_ == nullptr) {
      std::memcpy(out, blocks_.data() + position_, count);
    } else if (file_->ReadAt(offset_ + position_, out, count) != count) {
      Fail(kStreamReadError);  // the file was cut short meanwhile
    }
    position_ += count;
  }

  ByteSpan blocks_;
  const InputFile* file_ = nullptr;
  std::uint64_t offset_ = 0;
  std::uint64_t end_ = 0;
  std::uint64_t position_ = 0;
  std::uint64_t block_left_ = 0;
};

// BitReader over joined data read a piece at a time: the same codes from
// the same bytes, holding only a piece of them.
class PieceBitReader {
 public:
  explicit PieceBitReader(JoinedData data) : data_(std::move(data)) {}

  bool Next(int width, std::uint32_t mask, std::uint32_t& code) {
    if (buffered_ < width) {
      if (end_ - next_ >= 8) {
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
    return true;
  }

 private:
  static constexpr std::size_t kPieceBytes = 1 << 15;

  bool RefillByBytes(int width) {
    while (buffered_ <= 56) {
      if (next_ == end_) {
        const std::size_t got = data_.Read(piece_, kPieceBytes);
        if (got == 0) break;
        next_ = piece_;
        end_ = piece_ + got;
        continue;
      }
      buffer_ |= std::uint64_t{*next_++} << buffered_;
      buffered_ += 8;
    }
    return buffered_ >= width;
  }

  JoinedData data_;
  std::uint8_t piece_[kPieceBytes];
  const std::uint8_t* next_ = piece_;
  const std::uint8_t* end_ = piece_;
  std::uint64_t buffer_ = 0;
  int buffered_ = 0;
};

// Room the decoder keeps free in its window: more than the longest string
// a code puts out, and the bytes a copy may write past it.
constexpr std::size_t kWindowSlack = 8192;
// The window a decoder holds by default, beside the rows being put out.
constexpr std::size_t kDefaultWindowPixels = std::size_t{1} << 18;

}  // namespace

// The decoder of DecodeCodes, made to pause between codes: when the band
// asked for has arrived, and when the window fills. The pixels go into a
// window; when it fills, the strings that codes name and that lie in the
// part the window gives up are copied apart (into the arena), and the rest
// moves to the window's start.
class LzwRowDecoder::State {
 public:
  // The data after its code size byte, which is `min_code_size`.
  State(JoinedData data, int min_code_size, const LzwTarget& target, std::size_t window_pixels)
      : reader_(std::move(data)),
        tables_(new Tables),
        width_(target.width),
        height_(target.height),
        interlaced_(target.interlaced),
        total_(static_cast<std::uint64_t>(std::max(0, target.width)) *
               static_cast<std::uint64_t>(std::max(0, target.height))) {
    min_code_size_ = min_code_size;
    if (min_code_size_ < 2 || min_code_size_ > 9) {
      damaged_ = true;
      min_code_size_ = std::clamp(min_code_size_, 2, 9);
    }
    pixel_mask_ = static_cast<std::uint8_t>((1u << target.color_bits) - 1);
    Entry* const entries = tables_->entries;
    std::memset(entries, 0, sizeof tables_->entries);
    clear_code_ = 1u << min_code_size_;
    end_code_ = clear_code_ + 1;
    first_free_ = clear_code_ + 2;
    for (std::uint32_t c = 0; c < clear_code_; ++c) {
      tables_->literals[c] = static_cast<std::uint8_t>(c) & pixel_mask_;
      entries[c].start = &tables_->literals[c];
      entries[c].length = damaged_ ? 0 : 1;
    }
    code_width_ = min_code_size_ + 1;
    growth_limit_ = 1u << code_width_;
    next_free_ = first_free_;
    previous_start_ = tables_->literals;
    code_ = clear_code_;
    ended_ = total_ == 0;
    const std::size_t held = static_cast<std::size_t>(
        std::min<std::uint64_t>(total_, window_pixels == 0 ? kDefaultWindowPixels : window_pixels));
    window_.resize(held + static_cast<std::size_t>(std::max(0, width_)) + 2 * kWindowSlack);
    at_ = window_.data();
  }

  bool Damaged() const { return damaged_; }
  std::size_t HeldBytes() const {
    return sizeof(State) + sizeof(Tables) + window_.size() + arena_.size();
  }

  bool CanDecode(int top, int bottom, int pass) const {
    for (int y = top; y < bottom; ++y) {
      if (!Wanted(y, pass)) continue;
      if (ArrivalOfRow(y, height_, interlaced_) < next_row_) return false;
      if (!interlaced_) break;
    }
    return true;
  }

  void DecodeRows(int top, int bottom, std::uint8_t* rows, std::size_t stride, int bits, int pass) {
    if (total_ == 0) return;
    std::int64_t goal_rows = 0;  // rows to have arrived: one past the last of the band
    for (int y = std::max(0, top); y < std::min(bottom, height_); ++y) {
      if (Wanted(y, pass))
        goal_rows = std::max(goal_rows, ArrivalOfRow(y, height_, interlaced_) + 1);
    }
    const std::uint64_t goal = static_cast<std::uint64_t>(goal_rows) * width_;
    for (;;) {
      if (!ended_ && Position() < goal) Run(goal);
      PutRows(goal_rows, top, bottom, pass, rows, stride, bits);
      if (ended_ || Position() >= goal) break;
      Slide();
    }
  }

 private:
  std::uint64_t Position() const { return window_base_ + (at_ - window_.data()); }
  // Whether row y is one of the rows of `pass` (-1: of any).
  bool Wanted(int y, int pass) const { return pass < 0 || !interlaced_ || PassOfRow(y) == pass; }

  // Decodes codes until the output reaches `goal`, the data ends or the
  // window's free room falls below the slack.
  void Run(std::uint64_t goal) {
    Entry* const entries = tables_->entries;
    std::uint8_t* const window = window_.data();
    std::uint8_t* const window_stop = window + window_.size() - kWindowSlack;
    // The frame's end and the goal as offsets from the window's start.
    const std::int64_t end = static_cast<std::int64_t>(total_ - window_base_);
    const std::int64_t stop = static_cast<std::int64_t>(std::min(goal, total_) - window_base_);
    std::uint8_t* at = at_;
    std::uint32_t code = code_;
    std::uint32_t previous = previous_;
    const std::uint8_t* previous_start = previous_start_;
    std::uint32_t entry_length = entry_length_;
    std::uint32_t next_free = next_free_;
    int code_width = code_width_;
    std::uint32_t growth_limit = growth_limit_;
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
    for (;;) {
      const std::int64_t done = at - window;
      if (done >= stop || at >= window_stop) break;
      const std::int64_t room_left = end - done;
      if (code < next_free) {
        const Entry& entry = entries[code];
        const std::uint32_t string_length = entry.length;
        if (string_length != 0 &&
            static_cast<std::int64_t>(string_length + kCopyOverrun) <= room_left) {
          const std::uint8_t* from = entry.start;
          CopyString(at, from, string_length);
          add_entry(from[0]);
          previous = code;
          previous_start = at;
          entry_length = string_length + 1;
          at += string_length;
          if (!reader_.Next(code_width, growth_limit - 1, code)) {
            ended_ = true;
            break;
          }
          continue;
        }
      }
      if (room_left <= 0 || code == end_code_) {
        ended_ = true;
        break;
      }
      const std::size_t room = static_cast<std::size_t>(room_left);
      const std::uint8_t first_pixel = *previous_start;
      std::uint32_t out_length;
      bool settled;
      if (code == clear_code_) {
        code_width = min_code_size_ + 1;
        growth_limit = 1u << code_width;
        next_free = first_free_;
        if (!reader_.Next(code_width, growth_limit - 1, code) || code == end_code_) {
          ended_ = true;
          break;
        }
        if (code == clear_code_) continue;
        previous = code;
        *at = static_cast<std::uint8_t>(code) & pixel_mask_;
        previous_start = at;
        entry_length = code < clear_code_ ? 2 : 0;
        ++at;
        if (!reader_.Next(code_width, growth_limit - 1, code)) {
          ended_ = true;
          break;
        }
        continue;
      }
      if (damaged_) {
        ended_ = true;
        break;
      }
      if (code < next_free && entries[code].length != 0) {
        out_length = entries[code].length;
        std::memcpy(at, entries[code].start, std::min<std::size_t>(out_length, room));
        settled = true;
      } else if (code >= next_free && entry_length != 0) {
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
        std::uint8_t* const stack = tables_->stack;
        int depth = 0;
        std::uint32_t c = code;
        if (c >= next_free) {
          stack[depth++] = first_pixel;
          c = previous;
        }
        bool too_long = false;
        while (c >= clear_code_) {
          if (depth > kStackLimit) {
            too_long = true;
            break;
          }
          stack[depth++] = entries[c].suffix;
          c = entries[c].prefix;
        }
        if (too_long) {
          damaged_ = true;
          ended_ = true;
          break;
        }
        stack[depth++] = static_cast<std::uint8_t>(c) & pixel_mask_;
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
      if (!reader_.Next(code_width, growth_limit - 1, code)) {
        ended_ = true;
        break;
      }
    }
    at_ = at;
    code_ = code;
    previous_ = previous;
    previous_start_ = previous_start;
    entry_length_ = entry_length;
    next_free_ = next_free;
    code_width_ = code_width;
    growth_limit_ = growth_limit;
  }

  // Puts out the rows that have arrived, up to `goal_rows` (and, once the
  // data has ended, the row it ended in, the rest of which is 0); those in
  // [top, bottom) and of `pass` go into `rows`.
  void PutRows(std::int64_t goal_rows, int top, int bottom, int pass, std::uint8_t* rows,
               std::size_t stride, int bits) {
    const std::uint64_t position = Position();
    std::int64_t arrived = static_cast<std::int64_t>(position / static_cast<std::uint64_t>(width_));
    const bool partial = ended_ && position % static_cast<std::uint64_t>(width_) != 0;
    const std::int64_t last = std::min(goal_rows, arrived + (partial ? 1 : 0));
    const std::size_t width = static_cast<std::size_t>(width_);
    for (; next_row_ < last; ++next_row_) {
      const int y = RowOfArrival(next_row_, height_, interlaced_);
      if (y < top || y >= bottom || !Wanted(y, pass)) continue;
      const std::uint8_t* from =
          window_.data() + (static_cast<std::uint64_t>(next_row_) * width - window_base_);
      // Of the row the data ended in, only what arrived.
      const std::size_t count =
          next_row_ < arrived ? width : static_cast<std::size_t>(position % width);
      std::uint8_t* to = rows + stride * static_cast<std::size_t>(y - top);
      switch (bits) {
        case 8:
          std::memcpy(to, from, count);
          break;
        case 4:
          for (std::size_t x = 0; x < count; ++x) {
            to[x >> 1] |= static_cast<std::uint8_t>(from[x] << ((x & 1) ? 0 : 4));
          }
          break;
        default:
          for (std::size_t x = 0; x < count; ++x) {
            to[x >> 3] |= static_cast<std::uint8_t>(from[x] << (7 - (x & 7)));
          }
          break;
      }
    }
  }

  // Gives up the part of the window before the first row not put out and
  // the string last put out, which the next code may extend: strings that
  // codes name there are copied into a new arena first, with those of the
  // old arena, and the rest moves to the window's start.
  void Slide() {
    std::uint8_t* const window = window_.data();
    std::uint8_t* keep =
        window +
        (static_cast<std::uint64_t>(next_row_) * static_cast<std::uint64_t>(width_) - window_base_);
    const bool previous_in_window =
        std::less_equal<>()(window, previous_start_) && std::less<>()(previous_start_, at_);
    if (previous_in_window && previous_start_ < keep) {
      keep = window + (previous_start_ - window);
    }
    Entry* const entries = tables_->entries;
    const std::uint32_t live_end = std::min<std::uint32_t>(next_free_, kTableSize);
    // The strings that move apart, by where they start; each run of
    // overlapping ones is copied once.
    std::vector<std::uint32_t> moving;
    for (std::uint32_t c = first_free_; c < live_end; ++c) {
      const Entry& entry = entries[c];
      if (entry.length == 0) continue;
      if (std::less_equal<>()(keep, entry.start) && std::less<>()(entry.start, at_)) continue;
      moving.push_back(c);
    }
    std::sort(moving.begin(), moving.end(), [entries](std::uint32_t a, std::uint32_t b) {
      return std::less<>()(entries[a].start, entries[b].start);
    });
    std::vector<std::uint8_t> arena;
    {
      std::size_t size = 0;
      const std::uint8_t* run_end = nullptr;
      for (std::uint32_t c : moving) {
        const std::uint8_t* start = entries[c].start;
        const std::uint8_t* end = start + entries[c].length;
        if (run_end != nullptr && std::less<>()(start, run_end)) {
          if (std::less<>()(run_end, end)) {
            size += end - run_end;
            run_end = end;
          }
        } else {
          size += end - start;
          run_end = end;
        }
      }
      arena.resize(size + kCopyOverrun);
      std::uint8_t* to = arena.data();
      const std::uint8_t* run_start = nullptr;
      std::uint8_t* run_to = nullptr;
      run_end = nullptr;
      for (std::uint32_t c : moving) {
        const std::uint8_t* start = entries[c].start;
        const std::uint8_t* end = start + entries[c].length;
        if (run_end != nullptr && std::less<>()(start, run_end)) {
          if (std::less<>()(run_end, end)) {
            std::memcpy(run_to + (run_end - run_start), run_end, end - run_end);
            to += end - run_end;
            run_end = end;
          }
        } else {
          std::memcpy(to, start, end - start);
          run_start = start;
          run_to = to;
          run_end = end;
          to += end - start;
        }
        entries[c].start = run_to + (start - run_start);
      }
    }
    arena_.swap(arena);
    const std::size_t shift = static_cast<std::size_t>(keep - window);
    if (shift > 0) {
      for (std::uint32_t c = first_free_; c < live_end; ++c) {
        Entry& entry = entries[c];
        if (entry.length != 0 && std::less_equal<>()(keep, entry.start) &&
            std::less<>()(entry.start, at_)) {
          entry.start -= shift;
        }
      }
      if (previous_in_window) previous_start_ -= shift;
      std::memmove(window, keep, static_cast<std::size_t>(at_ - keep));
      at_ -= shift;
      window_base_ += shift;
    }
  }

  PieceBitReader reader_;
  std::unique_ptr<Tables> tables_;
  const int width_;
  const int height_;
  const bool interlaced_;
  const std::uint64_t total_;  // pixels in the frame
  int min_code_size_ = 2;
  std::uint8_t pixel_mask_ = 0;
  bool damaged_ = false;
  // No further pixel comes: the data ended, or the frame is full.
  bool ended_ = false;
  std::uint32_t clear_code_ = 0;
  std::uint32_t end_code_ = 0;
  std::uint32_t first_free_ = 0;
  int code_width_ = 0;
  std::uint32_t growth_limit_ = 0;
  std::uint32_t next_free_ = 0;
  // As in DecodeCodes: the code read and not yet put out, the code before
  // it, where that one's output starts, and the length of the next entry.
  std::uint32_t code_ = 0;
  std::uint32_t previous_ = 0;
  const std::uint8_t* previous_start_ = nullptr;
  std::uint32_t entry_length_ = 0;
  // The pixels from window_base_ on, in arrival order, up to at_.
  std::vector<std::uint8_t> window_;
  std::uint8_t* at_ = nullptr;
  std::uint64_t window_base_ = 0;
  // The next row (in arrival order) to put out or pass over.
  std::int64_t next_row_ = 0;
  // Strings the window gave up that codes still name.
  std::vector<std::uint8_t> arena_;
};

namespace {

// The code size byte, the first of the data.
int MinCodeSize(ByteSpan encoded) {
  if (encoded.empty()) Fail(kStreamReadError);
  return encoded[0];
}
int MinCodeSize(const InputFile& file, std::uint64_t offset, std::uint64_t bytes) {
  std::uint8_t size;
  if (bytes == 0 || file.ReadAt(offset, &size, 1) != 1) Fail(kStreamReadError);
  return size;
}

}  // namespace

LzwRowDecoder::LzwRowDecoder(ByteSpan encoded, const LzwTarget& target, std::size_t window_pixels)
    : state_(std::make_unique<State>(JoinedData(encoded.subspan(encoded.empty() ? 0 : 1)),
                                     MinCodeSize(encoded), target, window_pixels)) {}

LzwRowDecoder::LzwRowDecoder(const InputFile& file, std::uint64_t offset, std::uint64_t bytes,
                             const LzwTarget& target, std::size_t window_pixels)
    : state_(std::make_unique<State>(JoinedData(file, offset + 1, bytes == 0 ? 0 : bytes - 1),
                                     MinCodeSize(file, offset, bytes), target, window_pixels)) {}

LzwRowDecoder::~LzwRowDecoder() = default;

bool LzwRowDecoder::CanDecode(int top, int bottom, int pass) const {
  return state_->CanDecode(top, bottom, pass);
}

void LzwRowDecoder::DecodeRows(int top, int bottom, std::uint8_t* rows, std::size_t stride,
                               int bits_per_pixel, int pass) {
  state_->DecodeRows(top, bottom, rows, stride, bits_per_pixel, pass);
}

bool LzwRowDecoder::Damaged() const { return state_->Damaged(); }

std::size_t LzwRowDecoder::HeldBytes() const { return state_->HeldBytes(); }

}  // namespace tilvex
