// Encoding frames of composed pixels (gif/frame_composition.h) with their
// exact colours: the image's global table when it holds them all, else a
// local table of just those colours, and a transparent entry where the
// frame is to leave what lies below. No colour reduction runs unless a frame
// has more colours than a table can hold.
#ifndef TILVEX_GIF_COMPOSED_FRAME_ENCODER_H_
#define TILVEX_GIF_COMPOSED_FRAME_ENCODER_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "gif/color_table.h"
#include "gif/frame_composition.h"
#include "gif/gif_frame.h"

namespace tilvex {

class ComposedFrameEncoder {
 public:
  // For the frames of an image whose global table is `global` (entry count
  // 0: none).
  explicit ComposedFrameEncoder(const ColorTable& global);

  // What a frame takes: a data holder with its encoded data, palette and
  // extent, whether the palette is a local table, and the transparent
  // colour (kNoColor: none).
  struct Encoded {
    SharedRef<GifFrameData> item;
    bool local_table;
    Color transparent_key;
  };

  // Encodes the `width` x `height` pixels at `pixels` (rows `stride` pixels
  // apart, width and height 1 or more); kTransparentPixel pixels are
  // written transparent. A frame of more than 256 colours (255 with
  // transparency) keeps the most frequent ones and shows each other colour
  // as the nearest kept one.
  Encoded Encode(const ScreenPixel* pixels, std::size_t stride, int width, int height);

 private:
  // The frame's colours in the order they first occur, each pixel's place
  // among them in local_ (kTransparentLocal where transparent); false when
  // there are more than 256.
  bool CollectColors(const ScreenPixel* pixels, std::size_t stride, int width, int height);
  // The global index of every colour and the entry left for transparency,
  // or false when the global table cannot show the frame.
  bool MapToGlobal(bool transparent);
  void ReduceColors(const ScreenPixel* pixels, std::size_t stride, int width, int height,
                    bool transparent);

  ColorTable global_;
  int global_bits_ = 0;
  // The global colours, sorted, each with the first entry that has it; and
  // those entries in order, the ones a transparent pixel may take.
  std::vector<std::pair<Color, int>> global_first_;
  std::vector<int> spare_candidates_;

  static constexpr std::uint16_t kTransparentLocal = 0xFFFF;
  // A colour hash four times the most colours counted in it; 0 marks a
  // free slot.
  static constexpr int kSlotBits = 10;
  static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
  std::vector<ScreenPixel> slot_colors_ = std::vector<ScreenPixel>(kSlots, 0);
  std::vector<std::uint16_t> slot_indices_ = std::vector<std::uint16_t>(kSlots, 0);
  std::vector<int> used_slots_;
  std::vector<Color> colors_;           // in the order they first occur
  std::vector<std::uint16_t> local_;    // per pixel
  std::vector<std::uint8_t> index_of_;  // colour -> table index; [256]: transparent
  std::vector<std::uint8_t> indices_;   // per pixel, written
};

}  // namespace tilvex

#endif  // TILVEX_GIF_COMPOSED_FRAME_ENCODER_H_
