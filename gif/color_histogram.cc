// The histogram method: the up to 256 most frequent colours are kept exactly;
// every other colour takes the nearest kept one. While the raster has more
// than 2049 distinct colours, one channel at a time loses its lowest kept bit
// (blue, red, green, blue, ...) and the histogram is counted again.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <numeric>

#include "gif/reduction_methods.h"
#include "picture/color.h"

namespace tilvex {

namespace {

constexpr int kCapacity = 2049;
constexpr int kSlots = 5191;
constexpr std::uint16_t kEmptySlot = 0xFFFF;
constexpr Color kUnusedEntry = MakeColor(128, 128, 128);

// Channel masks; every pixel's channels are ANDed with them before counting.
struct ChannelMasks {
  std::uint8_t red = 0xFF;
  std::uint8_t green = 0xFF;
  std::uint8_t blue = 0xFF;

  // The masks packed like a pixel quad read as a little-endian word:
  // blue in the low byte, then green, then red.
  std::uint32_t Packed() const { return blue | (green << 8) | (red << 16); }

  // Drops the lowest kept bit of one channel. From three full masks the
  // channels lose bits in the order blue, red, green, blue, red, ...
  void Coarsen() {
    if (red < green) {
      green = static_cast<std::uint8_t>(green << 1);
    } else if (red > blue) {
      red = static_cast<std::uint8_t>(red << 1);
    } else {
      blue = static_cast<std::uint8_t>(blue << 1);
    }
  }
};

// Colours are held as packed words (blue low, then green, then red).
std::uint32_t LoadPixel(const std::uint8_t* quad) {
  std::uint32_t word;
  std::memcpy(&word, quad, 4);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
  return word;
}

int BlueOfKey(std::uint32_t key) { return key & 0xFF; }
int GreenOfKey(std::uint32_t key) { return (key >> 8) & 0xFF; }
int RedOfKey(std::uint32_t key) { return (key >> 16) & 0xFF; }

class ColorHistogram {
 public:
  // Counts the masked colours of all pixels from an empty histogram. False
  // as soon as a colour beyond the capacity appears.
  bool Build(BgrxRows& rows, std::uint32_t mask) {
    slots_.fill(kEmptySlot);
    size_ = 0;
    std::uint32_t last_key = 0xFFFFFFFF;
    std::uint32_t* last_count = nullptr;
    for (int y = 0; y < rows.Height(); ++y) {
      const std::uint8_t* pixel = rows.StoredRow(y);
      for (int x = 0; x < rows.Width(); ++x, pixel += 4) {
        std::uint32_t key = LoadPixel(pixel) & mask;
        if (key == last_key) {
          ++*last_count;
          continue;
        }
        int slot = SlotOf(key);
        int entry = slots_[slot];
        if (entry == kEmptySlot) {
          if (size_ == kCapacity) return false;
          entry = size_++;
          slots_[slot] = static_cast<std::uint16_t>(entry);
          keys_[entry] = key;
          counts_[entry] = 0;
        }
        last_key = key;
        last_count = &counts_[entry];
        ++*last_count;
      }
    }
    return true;
  }

  // Chooses the palette: the entries by decreasing count, the earlier-made
  // entry first on equal counts; then the nearest palette colour for every
  // entry left out.
  void ChoosePalette(IndexedBmp& out) {
    std::array<std::uint16_t, kCapacity> order;
    std::iota(order.begin(), order.begin() + size_, 0);
    std::stable_sort(order.begin(), order.begin() + size_,
                     [this](std::uint16_t a, std::uint16_t b) { return counts_[a] > counts_[b]; });
    int chosen = std::min(size_, 256);
    for (int i = 0; i < 256; ++i) {
      if (i < chosen) {
        std::uint32_t key = keys_[order[i]];
        palette_[i] = MakeColor(RedOfKey(key), GreenOfKey(key), BlueOfKey(key));
        indexes_[order[i]] = static_cast<std::uint8_t>(i);
      } else {
        palette_[i] = kUnusedEntry;
      }
      out.SetPaletteColor(i, palette_[i]);
    }
    for (int i = chosen; i < size_; ++i) indexes_[order[i]] = NearestPaletteIndex(keys_[order[i]]);
  }

  // Writes every pixel's palette index as its 8-bit value.
  void MapPixels(BgrxRows& rows, std::uint32_t mask, IndexedBmp& out) const {
    for (int y = 0; y < rows.Height(); ++y) {
      const std::uint8_t* pixel = rows.StoredRow(y);
      std::uint8_t* to = out.MutableStoredRow(y);
      std::uint32_t last_key = 0xFFFFFFFF;
      std::uint8_t last_index = 0;
      for (int x = 0; x < rows.Width(); ++x, pixel += 4) {
        std::uint32_t key = LoadPixel(pixel) & mask;
        if (key != last_key) {
          last_key = key;
          last_index = indexes_[slots_[SlotOf(key)]];
        }
        to[x] = last_index;
      }
    }
  }

 private:
  // The slot that holds `key`, or the empty slot where it belongs. Probing
  // runs upwards and wraps round; at most 2049 of the 5191 slots are used,
  // so an empty slot is always found.
  int SlotOf(std::uint32_t key) const {
    unsigned r = RedOfKey(key);
    unsigned g = GreenOfKey(key);
    unsigned b = BlueOfKey(key);
    unsigned slot = ((r + g) * (g + b) * (b + r)) % kSlots;
    for (;;) {
      std::uint16_t entry = slots_[slot];
      if (entry == kEmptySlot || keys_[entry] == key) return static_cast<int>(slot);
      if (++slot == kSlots) slot = 0;
    }
  }

  std::uint8_t NearestPaletteIndex(std::uint32_t key) const {
    int red = RedOfKey(key);
    int green = GreenOfKey(key);
    int blue = BlueOfKey(key);
    int best = 0;
    int best_distance = 1 << 30;
    for (int i = 0; i < 256; ++i) {
      int dr = RedOf(palette_[i]) - red;
      int dg = GreenOf(palette_[i]) - green;
      int db = BlueOf(palette_[i]) - blue;
      int distance = dr * dr + dg * dg + db * db;
      if (distance < best_distance) {
        best = i;
        best_distance = distance;
      }
    }
    return static_cast<std::uint8_t>(best);
  }

  std::array<std::uint16_t, kSlots> slots_;
  std::array<std::uint32_t, kCapacity> keys_;
  std::array<std::uint32_t, kCapacity> counts_;
  std::array<std::uint8_t, kCapacity> indexes_;
  std::array<Color, 256> palette_;
  int size_ = 0;
};

}  // namespace

void ReduceByHistogram(BgrxRows& rows, IndexedBmp& out) {
  // About 40 KB of working storage: one block per call, released on return.
  auto histogram = std::make_unique<ColorHistogram>();
  ChannelMasks masks;
  while (!histogram->Build(rows, masks.Packed())) masks.Coarsen();
  histogram->ChoosePalette(out);
  histogram->MapPixels(rows, masks.Packed(), out);
  out.SetColorsUsed(0);
}

}  // namespace tilvex
