/*
 * Gives the bit depth for a colour table's size and finds a colour's index, the first of equal
 * entries winning and -1 meaning absent.
 */
#include "gif/color_table.h"

#include "picture/error.h"

namespace tilvex {

int BitsForEntryCount(int entry_count) {
  for (int bits = 1; bits <= 8; ++bits) {
    if (entry_count == (1 << bits)) return bits;
  }
  Fail(Fault::kWrongColorCount);
}

int PaletteIndexOf(const ColorTable& table, Color color) {
  if (color == kNoColor) return -1;
  const Color rgb = ResolveColor(color);
  for (int i = 0; i < table.entry_count; ++i) {
    if (table.EntryColor(i) == rgb) return i;
  }
  return -1;
}

}  // namespace tilvex
