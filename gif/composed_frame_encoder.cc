/*
 * Turns a rectangle of composed pixels into one GIF frame: a colour table and compressed indices.
 * Encode drives the work. The distinct colours are collected into colors_ while local_ records
 * each pixel's place among them, then index_of_ turns those places into table entries, and the
 * resulting bytes go to EncodeIndices. The global table is tried first; a local one is built when
 * the global table lacks a colour or a spare entry for transparency, or when the colours had to be
 * reduced. The working vectors are members reused from call to call, so an encoder works on one
 * frame at a time.
 */
#include "gif/composed_frame_encoder.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "gif/lzw_encoder.h"

namespace tilvex {

namespace {

constexpr int kMaxEntries = 256;

// The smallest n >= 1 with 2^n >= count.
int BitsFor(int count) {
  // Starting at 1 gives even a single entry a table of two; 6 entries give 3 bits, a table of 8.
  int bits = 1;
  while ((1 << bits) < count) ++bits;
  return bits;
}

int Square(int v) { return v * v; }

// The squared distance orders colours just as the true distance would, so no root is needed.
int Distance(Color a, Color b) {
  return Square(RedOf(a) - RedOf(b)) + Square(GreenOf(a) - GreenOf(b)) +
         Square(BlueOf(a) - BlueOf(b));
}

// A colour that no entry of the table has, so that the transparent entry is
// the one found for it.
Color ColorNotIn(const ColorTable& table) {
  std::vector<Color> present;
  // Padding entries count too: a match there would also make the colour ambiguous.
  for (int i = 0; i < table.entry_count; ++i) present.push_back(table.EntryColor(i));
  std::sort(present.begin(), present.end());
  Color candidate = MakeColor(255, 0, 255);
  // At most 256 colours are present, so the search ends within 256 steps; the mask wraps 0xFFFFFF
  // round to 0.
  while (std::binary_search(present.begin(), present.end(), candidate)) {
    candidate = (candidate + 1) & 0x00FFFFFFu;
  }
  return candidate;
}

}  // namespace

ComposedFrameEncoder::ComposedFrameEncoder(const ColorTable& global) : global_(global) {
  if (global_.entry_count > 0) {
    global_bits_ = BitsForEntryCount(global_.entry_count);
    for (int i = 0; i < global_.entry_count; ++i)
      global_first_.emplace_back(global_.EntryColor(i), i);
    // By colour, keeping only the first entry of each.
    std::stable_sort(global_first_.begin(), global_first_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // With red at entries 0 and 3, only the pair (red, 0) stays, because the stable sort left
    // equal colours in index order. Entry 3 must not become the transparent one, since a search by
    // colour would find entry 0 instead.
    global_first_.erase(
        std::unique(global_first_.begin(), global_first_.end(),
                    [](const auto& a, const auto& b) { return a.first == b.first; }),
        global_first_.end());
    for (const auto& entry : global_first_) spare_candidates_.push_back(entry.second);
    std::sort(spare_candidates_.begin(), spare_candidates_.end());
  }
  index_of_.resize(kMaxEntries + 1);
}

bool ComposedFrameEncoder::CollectColors(const ScreenPixel* pixels, std::size_t stride, int width,
                                         int height) {
  // Frees only the slots the previous call filled, sparing a sweep of all 1024. The list is
  // complete even when that call gave up early, so the hash is empty again after this.
  for (int slot : used_slots_) slot_colors_[slot] = 0;
  used_slots_.clear();
  colors_.clear();
  local_.resize(static_cast<std::size_t>(width) * height);
  std::uint16_t* local = local_.data();
  for (int y = 0; y < height; ++y) {
    const ScreenPixel* row = pixels + stride * y;
    // Runs of one colour skip the hash. These two starting values must agree, so that a row
    // beginning with transparent pixels gets the right index without a lookup.
    ScreenPixel last = kTransparentPixel;
    std::uint16_t last_index = kTransparentLocal;
    for (int x = 0; x < width; ++x, ++local) {
      const ScreenPixel color = row[x];
      if (color != last) {
        last = color;
        if (color == kTransparentPixel) {
          last_index = kTransparentLocal;
        } else {
          // The product wraps at 32 bits and its top 10 bits give a slot from 0 to 1023. At most
          // 256 slots are taken, so the probing below always reaches the colour or a free slot.
          std::size_t slot = (color * 0x9E3779B1u) >> (32 - kSlotBits);
          while (slot_colors_[slot] != 0 && slot_colors_[slot] != color) {
            slot = (slot + 1) & (kSlots - 1);
          }
          if (slot_colors_[slot] == 0) {
            // The 257th colour ends the pass with local_ only partly filled; Encode then calls
            // ReduceColors, which rebuilds both colors_ and local_.
            if (colors_.size() == kMaxEntries) return false;
            slot_colors_[slot] = color;
            slot_indices_[slot] = static_cast<std::uint16_t>(colors_.size());
            used_slots_.push_back(static_cast<int>(slot));
            colors_.push_back(ColorOf(color));
          }
          last_index = slot_indices_[slot];
        }
      }
      *local = last_index;
    }
  }
  return true;
}

bool ComposedFrameEncoder::MapToGlobal(bool transparent) {
  if (global_.entry_count == 0) return false;
  std::array<bool, kMaxEntries> used{};
  for (std::size_t i = 0; i < colors_.size(); ++i) {
    // Index -1 sorts before every real entry, so the search lands on the colour's own pair if it
    // has one.
    const auto at = std::lower_bound(global_first_.begin(), global_first_.end(),
                                     std::pair<Color, int>{colors_[i], -1});
    if (at == global_first_.end() || at->first != colors_[i]) return false;
    index_of_[i] = static_cast<std::uint8_t>(at->second);
    used[at->second] = true;
  }
  if (!transparent) return true;
  // An entry that no pixel uses and that is the first of its colour, so
  // that the transparent colour names exactly it.
  for (int index : spare_candidates_) {
    if (!used[index]) {
      index_of_[kMaxEntries] = static_cast<std::uint8_t>(index);
      return true;
    }
  }
  return false;
}

void ComposedFrameEncoder::ReduceColors(const ScreenPixel* pixels, std::size_t stride, int width,
                                        int height, bool transparent) {
  std::unordered_map<ScreenPixel, std::int64_t> counts;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (IsOpaque(pixels[stride * y + x])) ++counts[pixels[stride * y + x]];
    }
  }
  std::vector<std::pair<ScreenPixel, std::int64_t>> by_count(counts.begin(), counts.end());
  // Equal counts are ordered by pixel value, so the choice does not depend on the hash map's
  // order.
  std::sort(by_count.begin(), by_count.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  const std::size_t kept =
      std::min<std::size_t>(by_count.size(), kMaxEntries - (transparent ? 1 : 0));
  colors_.clear();
  for (std::size_t i = 0; i < kept; ++i) colors_.push_back(ColorOf(by_count[i].first));
  std::unordered_map<ScreenPixel, std::uint16_t> nearest;
  for (const auto& [color, count] : by_count) {
    int best = 0;
    for (std::size_t i = 1; i < colors_.size(); ++i) {
      // The strict comparison leaves a tie to the earlier colour, which is at least as frequent. A
      // kept colour is at distance 0 from itself and so keeps its own entry.
      if (Distance(colors_[i], ColorOf(color)) < Distance(colors_[best], ColorOf(color))) {
        best = static_cast<int>(i);
      }
    }
    nearest[color] = static_cast<std::uint16_t>(best);
  }
  local_.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const ScreenPixel color = pixels[stride * y + x];
      local_[static_cast<std::size_t>(width) * y + x] =
          IsOpaque(color) ? nearest[color] : kTransparentLocal;
    }
  }
}

ComposedFrameEncoder::Encoded ComposedFrameEncoder::Encode(const ScreenPixel* pixels,
                                                           std::size_t stride, int width,
                                                           int height) {
  const std::size_t count = static_cast<std::size_t>(width) * height;
  bool transparent = false;
  for (int y = 0; y < height && !transparent; ++y) {
    const ScreenPixel* row = pixels + stride * y;
    transparent = std::find(row, row + width, kTransparentPixel) != row + width;
  }
  // Exactly 256 colours pass the collection, but with transparency they would need 257 entries, so
  // such a frame is reduced as well.
  const bool exact = CollectColors(pixels, stride, width, height) &&
                     colors_.size() + (transparent ? 1 : 0) <= kMaxEntries;
  if (!exact) ReduceColors(pixels, stride, width, height, transparent);

  // MapToGlobal also fills index_of_, which the global branch below relies on. It is not tried
  // after a reduction, so a reduced frame takes a local table.
  Encoded encoded{SharedRef<GifFrameData>::Create(), !(exact && MapToGlobal(transparent)),
                  kNoColor};
  GifFrameData& item = *encoded.item;
  int bits;
  if (encoded.local_table) {
    const int entries = static_cast<int>(colors_.size()) + (transparent ? 1 : 0);
    bits = BitsFor(entries);
    // Five colours and transparency make 6 entries, so 3 bits and a table of 8, with entries 6 and
    // 7 left black.
    item.frame_palette.entry_count = 1 << bits;
    for (std::size_t i = 0; i < colors_.size(); ++i) {
      item.frame_palette.SetEntry(static_cast<int>(i), colors_[i]);
      index_of_[i] = static_cast<std::uint8_t>(i);
    }
    if (transparent) {
      // With transparency there are at most 255 colours, so this index fits a byte. The colours
      // must be in the table before ColorNotIn looks for one that is absent.
      index_of_[kMaxEntries] = static_cast<std::uint8_t>(colors_.size());
      item.frame_palette.SetEntry(static_cast<int>(colors_.size()), ColorNotIn(item.frame_palette));
    }
  } else {
    bits = global_bits_;
    item.frame_palette = global_;
  }
  if (transparent) encoded.transparent_key = item.frame_palette.EntryColor(index_of_[kMaxEntries]);

  indices_.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    indices_[i] = index_of_[local_[i] == kTransparentLocal ? kMaxEntries : local_[i]];
  }
  item.encoded_data.emplace();
  item.encoded_data->reserve(count + count / 8 + 16);
  EncodeIndices(*item.encoded_data, width, height, bits, indices_.data(),
                static_cast<std::size_t>(width));
  item.color_bits = static_cast<std::uint8_t>(bits);
  item.extent = FrameExtent{width, height};
  return encoded;
}

}  // namespace tilvex
