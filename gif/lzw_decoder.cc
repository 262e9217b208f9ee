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

// The bytes of a frame's data sub-blocks joined, as the codes run through
// them, a sub-block at a time. Every length byte starts a sub-block (0 an
// empty one, and reading goes on), up to the end of the data. Data in a
// file is held a buffer at a time, read in one call each.
class JoinedData {
 public:
  // The data after its code size byte.
  explicit JoinedData(ByteSpan blocks)
      : held_(blocks.data()), end_(blocks.size()), held_end_(blocks.size()) {}
  // `bytes` bytes of a file from `offset` on.
  JoinedData(const InputFile& file, std::uint64_t offset, std::uint64_t bytes)
      : file_(&file),
        offset_(offset),
        end_(bytes),
        capacity_(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, kBufferBytes))),
        buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(capacity_)) {
    held_ = buffer_.get();
  }

  // Points `piece` at the next sub-block's bytes and returns their count;
  // 0 once the data ends.
  std::size_t Next(const std::uint8_t*& piece) {
    for (;;) {
      // A sub-block takes at most 256 bytes with its length byte.
      if (held_end_ < end_ && held_end_ - position_ < 256) Refill();
      if (position_ >= held_end_) return 0;
      const std::uint8_t* const block = held_ + (position_ - held_start_);
      const auto length =
          static_cast<std::size_t>(std::min<std::uint64_t>(block[0], end_ - position_ - 1));
      position_ += 1 + length;
      if (length > 0) {
        piece = block + 1;
        return length;
      }
    }
  }
  // The bytes held beside the data.
  std::size_t HeldBytes() const { return capacity_; }

 private:
  static constexpr std::size_t kBufferBytes = std::size_t{1} << 15;

  // Moves the bytes not yet given to the buffer's start and fills the rest.
  void Refill() {
    const auto kept = static_cast<std::size_t>(held_end_ - position_);
    std::memmove(buffer_.get(), held_ + (position_ - held_start_), kept);
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(capacity_ - kept, end_ - held_end_));
    if (file_->ReadAt(offset_ + held_end_, buffer_.get() + kept, count) != count) {
      Fail(Fault::kCutShort, {.text = "GIF"});  // the file was cut short meanwhile
    }
    held_start_ = position_;
    held_end_ += count;
  }

  const InputFile* file_ = nullptr;
  std::uint64_t offset_ = 0;
  // The data's bytes [held_start_, held_end_) are at held_; the next
  // sub-block's length byte is at position_.
  const std::uint8_t* held_ = nullptr;
  std::uint64_t end_ = 0;
  std::uint64_t held_start_ = 0;
  std::uint64_t held_end_ = 0;
  std::uint64_t position_ = 0;
  std::size_t capacity_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;
};

// Reads codes least significant bit first from the joined data, a piece at
// a time: 8 bytes at once inside a piece, byte by byte near its end.
template <bool kCount>
class BitReader {
 public:
  explicit BitReader(JoinedData data) : data_(std::move(data)) {}

  // False when the data cannot give `width` more bits.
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
    if constexpr (kCount) consumed_ += width;
    return true;
  }
  std::uint64_t Consumed() const { return consumed_; }
  std::size_t HeldBytes() const { return data_.HeldBytes(); }

 private:
  bool RefillByBytes(int width) {
    while (buffered_ <= 56) {
      if (next_ == end_) {
        const std::uint8_t* piece;
        const std::size_t got = data_.Next(piece);
        if (got == 0) break;
        next_ = piece;
        end_ = piece + got;
        continue;
      }
      buffer_ |= std::uint64_t{*next_++} << buffered_;
      buffered_ += 8;
    }
    return buffered_ >= width;
  }

  JoinedData data_;
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* end_ = nullptr;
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

// Where decoding stands between two codes.
//
// Every string put out is a string put out before plus one pixel, and the
// output is written once, in order; so a code is put out by copying one
// earlier occurrence of its string. The chain of prefixes is followed only
// for codes of damaged data (length 0).
struct CodeRun {
  // The codes, as the code size byte sets them.
  int min_code_size = 2;
  std::uint32_t clear_code = 0;
  std::uint32_t end_code = 0;
  std::uint32_t first_free = 0;
  std::uint8_t pixel_mask = 0;
  // Damage found in the code size byte lets only clear codes through.
  bool damaged = false;
  int code_width = 0;
  std::uint32_t growth_limit = 0;
  // The code the next string gets; kTableSize once the table is full.
  std::uint32_t next_free = 0;
  // The code read and not yet put out; the code before it, where its output
  // starts (the first byte there is the first pixel of the string last put
  // out), and the length of the string the next entry gets: that output
  // plus one pixel, or 0 when that output is not its code's string for
  // good.
  std::uint32_t code = 0;
  std::uint32_t previous = 0;
  const std::uint8_t* previous_start = nullptr;
  std::uint32_t entry_length = 0;
  // Where the next pixel goes.
  std::uint8_t* at = nullptr;
};

// Sets up `tables` and `run` for data of `min_code_size` (already clamped;
// `damaged` when it had to be), its output starting at `out`.
void StartCodeRun(Tables& tables, CodeRun& run, int min_code_size, bool damaged,
                  std::uint8_t pixel_mask, std::uint8_t* out) {
  // Entries are written before they are read, except that a damaged chain
  // may reach entries never written: those read as zeros.
  Entry* const entries = tables.entries;
  std::memset(entries, 0, sizeof tables.entries);
  run.min_code_size = min_code_size;
  run.clear_code = 1u << min_code_size;
  run.end_code = run.clear_code + 1;
  run.first_free = run.clear_code + 2;
  run.pixel_mask = pixel_mask;
  run.damaged = damaged;
  for (std::uint32_t c = 0; c < run.clear_code; ++c) {
    tables.literals[c] = static_cast<std::uint8_t>(c) & pixel_mask;
    entries[c].start = &tables.literals[c];
    entries[c].length = damaged ? 0 : 1;
  }
  run.code_width = min_code_size + 1;
  run.growth_limit = 1u << run.code_width;
  run.next_free = run.first_free;
  run.previous_start = tables.literals;  // pixel 0
  // The data starts as if right after a clear code: its first code is one
  // pixel and defines no string, whether a clear code comes first or not
  // (giflib and the browsers read it so).
  run.code = run.clear_code;
  run.at = out;
}

enum class CodeOutcome { kGoOn, kEnded, kDamaged };

// Puts out the string of `run.code`, `room` pixels being left in the frame
// from `run.at` (and room enough in the output for the whole string and a
// copy's overrun), and reads the next code. Ends at the end code, where the
// frame is full or the data runs out, and on damage.
// Inlined into each decoding loop, which then keeps `run` in registers.
template <bool kReport>
[[gnu::always_inline]] inline CodeOutcome PutOutCode(CodeRun& run, Tables& tables,
                                                     BitReader<kReport>& reader, std::int64_t room,
                                                     ProgressTracker* tracker) {
  Entry* const entries = tables.entries;
  auto next = [&] {
    const bool more = reader.Next(run.code_width, run.growth_limit - 1, run.code);
    if constexpr (kReport) tracker->Update(reader.Consumed());
    return more ? CodeOutcome::kGoOn : CodeOutcome::kEnded;
  };
  // Adds the entry of the previous string plus `pixel`; grows the width.
  auto add_entry = [&](std::uint8_t pixel) {
    Entry& entry = entries[run.next_free];
    entry.start = run.previous_start;
    entry.length = static_cast<std::uint16_t>(run.entry_length);
    entry.prefix = static_cast<std::uint16_t>(run.previous);
    entry.suffix = pixel;
    if (run.next_free < kTableSize && ++run.next_free == run.growth_limit &&
        run.code_width < kMaxCodeWidth) {
      ++run.code_width;
      run.growth_limit <<= 1;
    }
  };
  const std::uint32_t code = run.code;
  std::uint8_t* const at = run.at;
  if (code < run.next_free) {
    const Entry& entry = entries[code];
    const std::uint32_t string_length = entry.length;
    if (string_length != 0 && string_length + std::int64_t{kCopyOverrun} <= room) {
      // The common case: a known string, far from the end.
      const std::uint8_t* from = entry.start;
      CopyString(at, from, string_length);
      add_entry(from[0]);
      run.previous = code;
      run.previous_start = at;
      run.entry_length = string_length + 1;
      run.at = at + string_length;
      return next();
    }
  }
  if (room <= 0 || code == run.end_code) return CodeOutcome::kEnded;
  const auto room_left = static_cast<std::size_t>(room);
  const std::uint8_t first_pixel = *run.previous_start;
  std::uint32_t out_length;
  bool settled;
  if (code == run.clear_code) {
    run.code_width = run.min_code_size + 1;
    run.growth_limit = 1u << run.code_width;
    run.next_free = run.first_free;
    if (!reader.Next(run.code_width, run.growth_limit - 1, run.code)) return CodeOutcome::kEnded;
    // Clear codes may follow each other; an end code here ends the data.
    if (run.code == run.clear_code) return CodeOutcome::kGoOn;
    if (run.code == run.end_code) return CodeOutcome::kEnded;
    // The code after a clear code is one pixel, whatever its value.
    run.previous = run.code;
    *at = static_cast<std::uint8_t>(run.code) & run.pixel_mask;
    run.previous_start = at;
    run.entry_length = run.code < run.clear_code ? 2 : 0;
    run.at = at + 1;
    return next();
  }
  if (run.damaged) return CodeOutcome::kEnded;
  if (code < run.next_free && entries[code].length != 0) {
    // A known string that reaches the end of the frame.
    out_length = entries[code].length;
    std::memcpy(at, entries[code].start, std::min<std::size_t>(out_length, room_left));
    settled = true;
  } else if (code >= run.next_free && run.entry_length != 0) {
    // The string being defined right now: the previous string and its
    // own first pixel.
    const std::uint32_t previous_length = run.entry_length - 1;
    out_length = run.entry_length;
    if (out_length + kCopyOverrun <= room_left) {
      CopyString(at, run.previous_start, previous_length);
    } else {
      std::memcpy(at, run.previous_start, std::min<std::size_t>(previous_length, room_left));
    }
    if (previous_length < room_left) at[previous_length] = first_pixel;
    settled = code == run.next_free;
  } else {
    // Follow the chain through the table, last pixel first.
    std::uint8_t* const stack = tables.stack;
    int depth = 0;
    std::uint32_t c = code;
    if (c >= run.next_free) {
      stack[depth++] = first_pixel;
      c = run.previous;
    }
    while (c >= run.clear_code) {
      if (depth > kStackLimit) return CodeOutcome::kDamaged;
      stack[depth++] = entries[c].suffix;
      c = entries[c].prefix;
    }
    stack[depth++] = static_cast<std::uint8_t>(c) & run.pixel_mask;
    const int shown = static_cast<int>(std::min<std::size_t>(depth, room_left));
    for (int i = 0; i < shown; ++i) at[i] = stack[depth - 1 - i];
    out_length = depth;
    settled = false;
  }
  add_entry(*at);
  run.previous = code;
  run.previous_start = at;
  run.entry_length = settled ? out_length + 1 : 0;
  run.at = at + std::min<std::size_t>(out_length, room_left);
  return next();
}

// The code size byte, clamped to 2..9; `damaged` when it had to be.
int MinCodeSize(std::uint8_t byte, bool& damaged) {
  damaged = byte < 2 || byte > 9;
  return std::clamp<int>(byte, 2, 9);
}

// Decodes the codes into `out`: `total` pixels, one byte each, in the order
// they arrive. Returns true when the data was found damaged; `written` ends
// as the count of pixels put out (at most `total`).
template <bool kReport>
bool DecodeCodes(ByteSpan encoded, std::uint8_t pixel_mask, std::uint8_t* out, std::size_t total,
                 ProgressTracker* tracker, std::size_t& written) {
  std::unique_ptr<Tables> tables(new Tables);
  CodeRun run;
  bool damaged;
  const int min_code_size = MinCodeSize(encoded[0], damaged);
  StartCodeRun(*tables, run, min_code_size, damaged, pixel_mask, out);
  BitReader<kReport> reader(JoinedData(encoded.subspan(1)));
  std::uint8_t* const end = out + total;
  CodeOutcome outcome;
  do {
    outcome = PutOutCode(run, *tables, reader, end - run.at, tracker);
  } while (outcome == CodeOutcome::kGoOn);
  written = run.at - out;
  return damaged || outcome == CodeOutcome::kDamaged;
}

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

// Puts `count` pixels, one byte each, into a row of `bits` per pixel
// (zero-filled before).
void PlaceRow(const std::uint8_t* from, std::size_t count, std::uint8_t* to, int bits) {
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

// Puts the first `row_count` arrived rows, one byte per pixel, into the
// target rows at its depth.
void PlaceRows(const std::uint8_t* pixels, std::size_t row_count, const LzwTarget& target) {
  const std::size_t width = static_cast<std::size_t>(target.width);
  for (std::size_t k = 0; k < row_count; ++k) {
    const int y = RowOfArrival(static_cast<std::int64_t>(k), target.height, target.interlaced);
    PlaceRow(pixels + k * width, width, target.pixels + target.stride * y, target.bits_per_pixel);
  }
}

// Room the band decoder keeps free in its window: more than the longest
// string a code puts out, and the bytes a copy may write past it.
constexpr std::size_t kWindowSlack = 8192;
// The window a band decoder holds by default, beside a row and the slack.
constexpr std::size_t kDefaultWindowPixels = std::size_t{1} << 18;

}  // namespace

bool DecodeRasterData(ByteSpan encoded, const LzwTarget& target, const ProgressObserver& progress) {
  if (progress) progress(ProgressStage::kStarting, 0, "");
  bool damaged = false;
  try {
    if (encoded.empty()) Fail(Fault::kStreamRead);
    const int min_code_size = MinCodeSize(encoded[0], damaged);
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
        damaged = DecodeCodes<true>(encoded, pixel_mask, out, reachable, &tracker, written);
      } else {
        damaged = DecodeCodes<false>(encoded, pixel_mask, out, reachable, nullptr, written);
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

// The decoding of PutOutCode, made to pause between codes: when the band
// asked for has arrived, and when the window fills. The pixels go into a
// window; when it fills, the strings that codes name and that lie in the
// part the window gives up are copied apart (into the arena), and the rest
// moves to the window's start.
class LzwRowDecoder::State {
 public:
  // The data after its code size byte, which is `code_size_byte`.
  State(JoinedData data, std::uint8_t code_size_byte, const LzwTarget& target,
        std::size_t window_pixels)
      : reader_(std::move(data)),
        tables_(new Tables),
        width_(target.width),
        height_(target.height),
        interlaced_(target.interlaced),
        total_(static_cast<std::uint64_t>(std::max(0, target.width)) *
               static_cast<std::uint64_t>(std::max(0, target.height))) {
    const std::size_t held = static_cast<std::size_t>(
        std::min<std::uint64_t>(total_, window_pixels == 0 ? kDefaultWindowPixels : window_pixels));
    window_.resize(held + static_cast<std::size_t>(std::max(0, width_)) + 2 * kWindowSlack);
    bool damaged;
    const int min_code_size = MinCodeSize(code_size_byte, damaged);
    StartCodeRun(*tables_, run_, min_code_size, damaged,
                 static_cast<std::uint8_t>((1u << target.color_bits) - 1), window_.data());
    damaged_ = damaged;
    ended_ = total_ == 0;
  }

  bool Damaged() const { return damaged_; }
  std::size_t HeldBytes() const {
    return sizeof(State) + reader_.HeldBytes() + sizeof(Tables) + window_.size() + arena_.size();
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
      if (Wanted(y, pass)) {
        goal_rows = std::max(goal_rows, ArrivalOfRow(y, height_, interlaced_) + 1);
      }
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
  std::uint64_t Position() const { return window_base_ + (run_.at - window_.data()); }
  // Whether row y is one of the rows of `pass` (-1: of any).
  bool Wanted(int y, int pass) const { return pass < 0 || !interlaced_ || PassOfRow(y) == pass; }

  // Decodes codes until the output reaches `goal`, the data ends or the
  // window's free room falls below the slack.
  void Run(std::uint64_t goal) {
    CodeRun run = run_;
    std::uint8_t* const window = window_.data();
    const std::uint8_t* const window_stop = window + window_.size() - kWindowSlack;
    // The frame's end and the goal as offsets from the window's start.
    const auto end = static_cast<std::int64_t>(total_ - window_base_);
    const auto stop = static_cast<std::int64_t>(std::min(goal, total_) - window_base_);
    while (run.at - window < stop && run.at < window_stop) {
      const CodeOutcome outcome = PutOutCode(run, *tables_, reader_, end - (run.at - window),
                                             static_cast<ProgressTracker*>(nullptr));
      if (outcome == CodeOutcome::kGoOn) continue;
      damaged_ = damaged_ || outcome == CodeOutcome::kDamaged;
      ended_ = true;
      break;
    }
    run_ = run;
  }

  // Puts out the rows that have arrived, up to `goal_rows` (and, once the
  // data has ended, the row it ended in, the rest of which is 0); those in
  // [top, bottom) and of `pass` go into `rows`.
  void PutRows(std::int64_t goal_rows, int top, int bottom, int pass, std::uint8_t* rows,
               std::size_t stride, int bits) {
    const std::uint64_t position = Position();
    const std::size_t width = static_cast<std::size_t>(width_);
    const auto arrived = static_cast<std::int64_t>(position / width);
    const bool partial = ended_ && position % width != 0;
    const std::int64_t last = std::min(goal_rows, arrived + (partial ? 1 : 0));
    for (; next_row_ < last; ++next_row_) {
      const int y = RowOfArrival(next_row_, height_, interlaced_);
      if (y < top || y >= bottom || !Wanted(y, pass)) continue;
      // Of the row the data ended in, only what arrived.
      PlaceRow(window_.data() + (static_cast<std::uint64_t>(next_row_) * width - window_base_),
               next_row_ < arrived ? width : static_cast<std::size_t>(position % width),
               rows + stride * static_cast<std::size_t>(y - top), bits);
    }
  }

  // Gives up the part of the window before the first row not put out and
  // the string last put out, which the next code may extend: strings that
  // codes name there are copied into a new arena first, with those of the
  // old arena, and the rest moves to the window's start.
  void Slide() {
    std::uint8_t* const window = window_.data();
    std::uint8_t* const at = run_.at;
    std::uint8_t* keep =
        window +
        (static_cast<std::uint64_t>(next_row_) * static_cast<std::uint64_t>(width_) - window_base_);
    const bool previous_in_window =
        std::less_equal<>()(window, run_.previous_start) && std::less<>()(run_.previous_start, at);
    if (previous_in_window && run_.previous_start < keep) {
      keep = window + (run_.previous_start - window);
    }
    auto in_kept_part = [&](const std::uint8_t* start) {
      return std::less_equal<>()(keep, start) && std::less<>()(start, at);
    };
    Entry* const entries = tables_->entries;
    const std::uint32_t live_end = std::min<std::uint32_t>(run_.next_free, kTableSize);
    // The strings that move apart, by where they start; each run of
    // overlapping ones is copied once.
    std::vector<std::uint32_t> moving;
    for (std::uint32_t c = run_.first_free; c < live_end; ++c) {
      if (entries[c].length != 0 && !in_kept_part(entries[c].start)) moving.push_back(c);
    }
    std::sort(moving.begin(), moving.end(), [entries](std::uint32_t a, std::uint32_t b) {
      return std::less<>()(entries[a].start, entries[b].start);
    });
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
    std::vector<std::uint8_t> arena(size + kCopyOverrun);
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
    arena_.swap(arena);
    const auto shift = static_cast<std::size_t>(keep - window);
    if (shift == 0) return;
    for (std::uint32_t c = run_.first_free; c < live_end; ++c) {
      if (entries[c].length != 0 && in_kept_part(entries[c].start)) entries[c].start -= shift;
    }
    if (previous_in_window) run_.previous_start -= shift;
    std::memmove(window, keep, static_cast<std::size_t>(at - keep));
    run_.at -= shift;
    window_base_ += shift;
  }

  BitReader<false> reader_;
  std::unique_ptr<Tables> tables_;
  const int width_;
  const int height_;
  const bool interlaced_;
  const std::uint64_t total_;  // pixels in the frame
  CodeRun run_;
  bool damaged_ = false;
  // No further pixel comes: the data ended, or the frame is full.
  bool ended_ = false;
  // The pixels from window_base_ on, in arrival order, up to run_.at.
  std::vector<std::uint8_t> window_;
  std::uint64_t window_base_ = 0;
  // The next row (in arrival order) to put out or pass over.
  std::int64_t next_row_ = 0;
  // Strings the window gave up that codes still name.
  std::vector<std::uint8_t> arena_;
};

namespace {

std::uint8_t CodeSizeByte(ByteSpan encoded) {
  if (encoded.empty()) Fail(Fault::kStreamRead);
  return encoded[0];
}

std::uint8_t CodeSizeByte(const InputFile& file, std::uint64_t offset, std::uint64_t bytes) {
  std::uint8_t size;
  if (bytes == 0) Fail(Fault::kStreamRead);
  if (file.ReadAt(offset, &size, 1) != 1) Fail(Fault::kCutShort, {.text = "GIF"});
  return size;
}

}  // namespace

LzwRowDecoder::LzwRowDecoder(ByteSpan encoded, const LzwTarget& target, std::size_t window_pixels)
    : state_(std::make_unique<State>(JoinedData(encoded.subspan(encoded.empty() ? 0 : 1)),
                                     CodeSizeByte(encoded), target, window_pixels)) {}

LzwRowDecoder::LzwRowDecoder(const InputFile& file, std::uint64_t offset, std::uint64_t bytes,
                             const LzwTarget& target, std::size_t window_pixels)
    : state_(std::make_unique<State>(JoinedData(file, offset + 1, bytes == 0 ? 0 : bytes - 1),
                                     CodeSizeByte(file, offset, bytes), target, window_pixels)) {}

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
