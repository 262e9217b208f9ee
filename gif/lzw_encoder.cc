#include "gif/lzw_encoder.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "picture/limits.h"

namespace tilvex {

namespace {

// Packs codes least significant bit first into data sub-blocks of 255 bytes
// (the last one shorter) and ends them with the zero-length terminator.
class SubBlockPacker {
 public:
  explicit SubBlockPacker(Bytes& out) : out_(out) {}

  void Put(std::uint32_t code, int width) {
    bits_ |= std::uint64_t{code} << bit_count_;
    bit_count_ += width;
    while (bit_count_ >= 8) {
      PutByte(static_cast<std::uint8_t>(bits_));
      bits_ >>= 8;
      bit_count_ -= 8;
    }
  }

  // Writes the last partial byte and sub-block, then the terminator. Data
  // that ends on a sub-block boundary gets no empty sub-block.
  void Finish() {
    if (bit_count_ > 0) PutByte(static_cast<std::uint8_t>(bits_));
    bits_ = 0;
    bit_count_ = 0;
    if (block_size_ > 0) WriteBlock();
    out_.push_back(0);
  }

 private:
  void PutByte(std::uint8_t byte) {
    block_[block_size_++] = byte;
    if (block_size_ == kMaxBlock) WriteBlock();
  }
  void WriteBlock() {
    out_.push_back(static_cast<std::uint8_t>(block_size_));
    out_.insert(out_.end(), block_, block_ + block_size_);
    block_size_ = 0;
  }

  static constexpr int kMaxBlock = 255;
  Bytes& out_;
  std::uint64_t bits_ = 0;
  int bit_count_ = 0;
  std::uint8_t block_[kMaxBlock];
  int block_size_ = 0;
};

// The string table: maps (prefix code, next pixel) to the code of the longer
// string. Open addressing over up to 2^14 slots, each holding the 20-bit key
// in its upper bits and the 12-bit code in its lower ones. At most 4089
// codes are assigned between two clear codes, and no more than there are
// pixels, so a table of four slots for each stays a quarter full and probes
// are short; a small frame gets a small table, quick to set up.
class StringTable {
 public:
  explicit StringTable(std::int64_t pixels) {
    const std::int64_t entries = std::min<std::int64_t>(pixels, kMaxEntries);
    while (slot_bits_ < kMaxSlotBits && (std::int64_t{1} << slot_bits_) < 4 * entries) ++slot_bits_;
    slot_mask_ = (1u << slot_bits_) - 1;
    slots_.reset(new std::uint32_t[slot_mask_ + 1]);
    used_.reset(new std::uint16_t[kMaxEntries]);
    std::memset(slots_.get(), 0xFF, (slot_mask_ + 1) * sizeof(std::uint32_t));
  }

  // Empties the slots in use, far fewer than all of them.
  void Clear() {
    for (int i = 0; i < used_count_; ++i) slots_[used_[i]] = kEmpty;
    used_count_ = 0;
  }

  // The code of `key` = prefix << 8 | pixel, or -1 with `slot` set to where
  // it belongs.
  int Find(std::uint32_t key, std::uint32_t& slot) const {
    std::uint32_t s = (key * 0x9E3779B1u) >> (32 - slot_bits_);
    for (;;) {
      std::uint32_t entry = slots_[s];
      if (entry == kEmpty) {
        slot = s;
        return -1;
      }
      if ((entry >> 12) == key) return static_cast<int>(entry & 0xFFF);
      s = (s + 1) & slot_mask_;
    }
  }

  void Insert(std::uint32_t slot, std::uint32_t key, std::uint32_t code) {
    slots_[slot] = (key << 12) | code;
    used_[used_count_++] = static_cast<std::uint16_t>(slot);
  }

 private:
  static constexpr int kMaxSlotBits = 14;
  // Prefix 4095 never occurs (code 4095 is never assigned), so all ones
  // cannot be a real entry.
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  // Codes assigned between two clear codes: at most 4094 - 6 + 1.
  static constexpr int kMaxEntries = 4096;
  int slot_bits_ = 4;
  std::uint32_t slot_mask_ = 0;
  std::unique_ptr<std::uint32_t[]> slots_;
  std::unique_ptr<std::uint16_t[]> used_;
  int used_count_ = 0;
};

// Spreads a row of 1 or 4 bits per pixel into one byte per pixel.
void UnpackRow(const std::uint8_t* from, int width, int bits, std::uint8_t* to) {
  if (bits == 4) {
    for (int x = 0; x < width; ++x) to[x] = (from[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
  } else {
    for (int x = 0; x < width; ++x) to[x] = (from[x >> 3] >> (7 - (x & 7))) & 1;
  }
}

// Encodes `height` rows of `width` pixels, one byte each, that `row_at(y)`
// gives top row first, with codes that start one bit wider than
// `code_size`.
template <typename RowAt>
void Encode(Bytes& out, int width, int height, int code_size, RowAt row_at,
            const ProgressObserver& progress) {
  const int initial_width = code_size + 1;
  const std::uint32_t clear_code = 1u << (initial_width - 1);
  const std::uint32_t end_code = clear_code + 1;
  // The decoder's table is full at 4096 codes; resetting at 4094 keeps the
  // code width at 12 bits or less.
  constexpr std::uint32_t kLastCode = 4094;

  out.push_back(static_cast<std::uint8_t>(initial_width - 1));
  StringTable table(std::int64_t{width} * height);
  SubBlockPacker packer(out);
  int code_width = initial_width;
  std::uint32_t threshold = 1u << initial_width;
  std::uint32_t last_code = end_code;
  std::uint32_t prefix = 0;
  bool pending = false;
  packer.Put(clear_code, code_width);

  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = row_at(y);
    int x = 0;
    if (!pending) {
      prefix = row[0];
      pending = true;
      x = 1;
    }
    for (; x < width; ++x) {
      std::uint32_t pixel = row[x];
      std::uint32_t key = (prefix << 8) | pixel;
      std::uint32_t slot;
      int code = table.Find(key, slot);
      if (code >= 0) {
        prefix = static_cast<std::uint32_t>(code);
        continue;
      }
      packer.Put(prefix, code_width);
      table.Insert(slot, key, ++last_code);
      prefix = pixel;
      if (last_code >= threshold) {
        threshold <<= 1;
        ++code_width;
      } else if (last_code >= kLastCode) {
        packer.Put(prefix, code_width);
        packer.Put(clear_code, code_width);
        table.Clear();
        last_code = end_code;
        code_width = initial_width;
        threshold = 1u << initial_width;
        // The next pixel starts a new string.
        if (++x == width) {
          pending = false;
          break;
        }
        prefix = row[x];
      }
    }
    if (progress) {
      progress(ProgressStage::kRunning, static_cast<int>(std::int64_t{y + 1} * 100 / height),
               std::string());
    }
  }
  if (pending) packer.Put(prefix, code_width);
  packer.Put(end_code, code_width);
  packer.Finish();
}

}  // namespace

void EncodeRasterData(Bytes& out, int width, int height, int bits_per_pixel,
                      const std::uint8_t* rows, const ProgressObserver& progress) {
  const std::size_t stride = RowStride(width, bits_per_pixel);
  std::vector<std::uint8_t> unpacked(bits_per_pixel == 8 ? 0 : static_cast<std::size_t>(width));
  auto row_at = [&](int y) {
    // The top row of the picture is the last row stored.
    const std::uint8_t* row = rows + stride * static_cast<std::size_t>(height - 1 - y);
    if (bits_per_pixel == 8) return row;
    UnpackRow(row, width, bits_per_pixel, unpacked.data());
    return static_cast<const std::uint8_t*>(unpacked.data());
  };
  // At 1 bit per pixel the GIF minimum code size is 2, not 1.
  const int code_size = bits_per_pixel == 1 ? 2 : bits_per_pixel;
  try {
    if (progress) progress(ProgressStage::kStarting, 0, std::string());
    Encode(out, width, height, code_size, row_at, progress);
    if (progress) progress(ProgressStage::kEnding, 100, std::string());
  } catch (const std::exception& error) {
    if (progress) progress(ProgressStage::kEnding, 0, error.what());
    throw;
  }
}

void EncodeIndices(Bytes& out, int width, int height, int table_bits, const std::uint8_t* indices,
                   std::size_t stride) {
  auto row_at = [&](int y) { return indices + stride * static_cast<std::size_t>(y); };
  Encode(out, width, height, std::max(2, table_bits), row_at, ProgressObserver());
}

}  // namespace tilvex
