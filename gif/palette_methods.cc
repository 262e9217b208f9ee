// The reduction methods that nothing in the cutting run selects: median cut,
// the two fixed colour cubes and the three channel ramps.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "gif/reduction_methods.h"
#include "picture/color.h"

namespace tilvex {

namespace {

// Level k of n levels spread evenly over 0..255.
int LevelValue(int k, int levels) { return (k * 255 + (levels - 1) / 2) / (levels - 1); }

// For every channel value, the nearest of `levels` levels (the lower one on
// equal distances).
std::array<std::uint8_t, 256> NearestLevels(int levels) {
  std::array<std::uint8_t, 256> nearest{};
  for (int v = 0; v < 256; ++v) {
    int best = 0;
    for (int k = 1; k < levels; ++k) {
      if (std::abs(LevelValue(k, levels) - v) < std::abs(LevelValue(best, levels) - v)) best = k;
    }
    nearest[v] = static_cast<std::uint8_t>(best);
  }
  return nearest;
}

// Median cut works on cells of 4 bits per channel.
constexpr int kCellLevels = 16;
constexpr int kCells = kCellLevels * kCellLevels * kCellLevels;

int CellOf(const std::uint8_t* quad) {
  return ((quad[2] >> 4) << 8) | ((quad[1] >> 4) << 4) | (quad[0] >> 4);
}
int CellChannel(int cell, int channel) { return (cell >> (8 - 4 * channel)) & 0xF; }

// A box of cells: for each channel (0 red, 1 green, 2 blue) the range of cell
// values lo..hi it covers, shrunk to the cells that hold pixels.
struct CellBox {
  std::array<int, 3> lo{};
  std::array<int, 3> hi{};

  bool Contains(int cell) const {
    for (int c = 0; c < 3; ++c) {
      int v = CellChannel(cell, c);
      if (v < lo[c] || v > hi[c]) return false;
    }
    return true;
  }
  int WidestChannel() const {
    int widest = 0;
    for (int c = 1; c < 3; ++c) {
      if (hi[c] - lo[c] > hi[widest] - lo[widest]) widest = c;
    }
    return widest;
  }
  int Range() const { return hi[WidestChannel()] - lo[WidestChannel()]; }
};

// Shrinks `box` to the cells of it that hold pixels; false when none does.
bool Shrink(CellBox& box, const std::vector<std::uint32_t>& counts) {
  CellBox bounds{{15, 15, 15}, {0, 0, 0}};
  bool any = false;
  for (int cell = 0; cell < kCells; ++cell) {
    if (counts[cell] == 0 || !box.Contains(cell)) continue;
    any = true;
    for (int c = 0; c < 3; ++c) {
      bounds.lo[c] = std::min(bounds.lo[c], CellChannel(cell, c));
      bounds.hi[c] = std::max(bounds.hi[c], CellChannel(cell, c));
    }
  }
  if (any) box = bounds;
  return any;
}

// Splits `box` along its widest channel where the pixel count reaches half.
CellBox SplitAtMedian(CellBox& box, const std::vector<std::uint32_t>& counts) {
  int channel = box.WidestChannel();
  std::array<std::uint64_t, kCellLevels> along{};
  for (int cell = 0; cell < kCells; ++cell) {
    if (counts[cell] != 0 && box.Contains(cell)) along[CellChannel(cell, channel)] += counts[cell];
  }
  std::uint64_t total = 0;
  for (std::uint64_t n : along) total += n;
  int median = box.lo[channel];
  std::uint64_t below = along[median];
  while (median + 1 < box.hi[channel] && 2 * below < total) below += along[++median];
  CellBox upper = box;
  box.hi[channel] = median;
  upper.lo[channel] = median + 1;
  Shrink(box, counts);
  Shrink(upper, counts);
  return upper;
}

}  // namespace

void ReduceByMedianCut(BgrxRows& rows, IndexedBmp& out) {
  std::vector<std::uint32_t> counts(kCells, 0);
  for (int y = 0; y < rows.Height(); ++y) {
    const std::uint8_t* pixel = rows.StoredRow(y);
    for (int x = 0; x < rows.Width(); ++x, pixel += 4) ++counts[CellOf(pixel)];
  }
  std::vector<CellBox> boxes(1, CellBox{{0, 0, 0}, {15, 15, 15}});
  Shrink(boxes[0], counts);
  while (boxes.size() < 256) {
    auto widest =
        std::max_element(boxes.begin(), boxes.end(),
                         [](const CellBox& a, const CellBox& b) { return a.Range() < b.Range(); });
    if (widest->Range() == 0) break;
    boxes.push_back(SplitAtMedian(*widest, counts));
  }
  // Every cell that holds pixels lies in exactly one box.
  std::vector<std::uint8_t> box_of_cell(kCells, 0);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    std::array<std::uint64_t, 3> sum{};
    std::uint64_t pixels = 0;
    for (int cell = 0; cell < kCells; ++cell) {
      if (counts[cell] == 0 || !boxes[i].Contains(cell)) continue;
      box_of_cell[cell] = static_cast<std::uint8_t>(i);
      pixels += counts[cell];
      for (int c = 0; c < 3; ++c) sum[c] += std::uint64_t{counts[cell]} * CellChannel(cell, c) * 17;
    }
    auto mean = [&](int c) { return static_cast<std::uint8_t>((sum[c] + pixels / 2) / pixels); };
    out.SetPaletteColor(static_cast<int>(i), MakeColor(mean(0), mean(1), mean(2)));
  }
  for (int y = 0; y < rows.Height(); ++y) {
    const std::uint8_t* pixel = rows.StoredRow(y);
    std::uint8_t* to = out.MutableStoredRow(y);
    for (int x = 0; x < rows.Width(); ++x, pixel += 4) to[x] = box_of_cell[CellOf(pixel)];
  }
  out.SetColorsUsed(static_cast<std::uint32_t>(boxes.size()));
}

void ReduceToFixedLevels(BgrxRows& rows, int red_levels, int green_levels, int blue_levels,
                         IndexedBmp& out) {
  for (int r = 0; r < red_levels; ++r) {
    for (int g = 0; g < green_levels; ++g) {
      for (int b = 0; b < blue_levels; ++b) {
        out.SetPaletteColor((r * green_levels + g) * blue_levels + b,
                            MakeColor(LevelValue(r, red_levels), LevelValue(g, green_levels),
                                      LevelValue(b, blue_levels)));
      }
    }
  }
  auto red = NearestLevels(red_levels);
  auto green = NearestLevels(green_levels);
  auto blue = NearestLevels(blue_levels);
  for (int y = 0; y < rows.Height(); ++y) {
    const std::uint8_t* pixel = rows.StoredRow(y);
    std::uint8_t* to = out.MutableStoredRow(y);
    for (int x = 0; x < rows.Width(); ++x, pixel += 4) {
      to[x] = static_cast<std::uint8_t>(
          (red[pixel[2]] * green_levels + green[pixel[1]]) * blue_levels + blue[pixel[0]]);
    }
  }
  out.SetColorsUsed(static_cast<std::uint32_t>(red_levels * green_levels * blue_levels));
}

void ReduceToChannelRamps(BgrxRows& rows, IndexedBmp& out) {
  constexpr int kRampLevels = 64;
  for (int k = 0; k < kRampLevels; ++k) {
    auto v = static_cast<std::uint8_t>(LevelValue(k, kRampLevels));
    out.SetPaletteColor(k, MakeColor(v, 0, 0));
    out.SetPaletteColor(kRampLevels + k, MakeColor(0, v, 0));
    out.SetPaletteColor(2 * kRampLevels + k, MakeColor(0, 0, v));
  }
  // Rows are counted in storage order, bottom row 0.
  for (int y = 0; y < rows.Height(); ++y) {
    const std::uint8_t* pixel = rows.StoredRow(y);
    std::uint8_t* to = out.MutableStoredRow(y);
    for (int x = 0; x < rows.Width(); ++x, pixel += 4) {
      int channel = (y + x) % 3;  // 0 red, 1 green, 2 blue
      int value = pixel[2 - channel];
      to[x] = static_cast<std::uint8_t>(channel * kRampLevels + (value >> 2));
    }
  }
  out.SetColorsUsed(3 * kRampLevels);
}

}  // namespace tilvex
