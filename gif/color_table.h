// GIF colour tables: up to 256 red, green, blue triples in file order.
#ifndef TILVEX_GIF_COLOR_TABLE_H_
#define TILVEX_GIF_COLOR_TABLE_H_

#include <array>
#include <cstdint>

#include "picture/color.h"

namespace tilvex {

// A plain record, copied by value. Entries from entry_count on are unused.
struct ColorTable {
  // Entries in use: 0 (no table) or a power of two from 2 to 256.
  std::int32_t entry_count = 0;
  // Entry i is triples[3 i] red, [3 i + 1] green, [3 i + 2] blue.
  std::array<std::uint8_t, 256 * 3> triples{};

  Color EntryColor(int index) const {
    return MakeColor(triples[3 * index], triples[3 * index + 1], triples[3 * index + 2]);
  }
  void SetEntry(int index, Color color) {
    triples[3 * index] = RedOf(color);
    triples[3 * index + 1] = GreenOf(color);
    triples[3 * index + 2] = BlueOf(color);
  }
  friend bool operator==(const ColorTable&, const ColorTable&) = default;
};

// 2 -> 1, 4 -> 2, ..., 256 -> 8; any other count fails with
// "Wrong number of colors; must be a power of 2".
int BitsForEntryCount(int entry_count);

// -1 for kNoColor; else the first entry whose colour equals `color` once
// resolved to RGB, or -1 when none does.
int PaletteIndexOf(const ColorTable& table, Color color);

}  // namespace tilvex

#endif  // TILVEX_GIF_COLOR_TABLE_H_
