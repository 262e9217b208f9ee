// The shared holders of a GIF image: what belongs to the whole image, and
// the encoded data, size and colours of one frame.
#ifndef TILVEX_GIF_GIF_DATA_H_
#define TILVEX_GIF_GIF_DATA_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gif/color_table.h"
#include "gif/shared_holder.h"
#include "picture/picture.h"

namespace tilvex {

// The three characters after "GIF" in a file.
enum class GifVersion : std::uint8_t { kNoVersion = 0, kGif87a = 1, kGif89a = 2 };

// Image-wide data, shared by copies of an image.
class GifImageData final : public SharedHolder {
 public:
  // The image's comment text, one entry per comment sub-block.
  std::vector<std::string> comment_lines;
  // Pixel aspect ratio byte of the logical screen descriptor, kept as read.
  std::uint8_t aspect_byte = 0;
  // Colour-table size field of the screen descriptor plus 1 (1..8), kept
  // also when there is no global table.
  std::uint8_t color_bits = 0;
  // Colour resolution of the screen descriptor (1..8).
  std::uint8_t color_resolution = 0;
  // The global colour table; entry_count 0 = none.
  ColorTable global_palette;

 private:
  void OnLastRelease() override { comment_lines.clear(); }
};

struct FrameExtent {
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const FrameExtent&, const FrameExtent&) = default;
};

// Per-frame data, shared by copies of a frame.
class GifFrameData final : public SharedHolder {
 public:
  // The LZW minimum code size byte followed by the data sub-blocks (length
  // byte, bytes), normally ending with the zero-length terminator.
  std::optional<Bytes> encoded_data;
  // Where those bytes lie in the file the frame was read from, when the
  // reader left them there (GifFrameReader): encoded_data is then empty.
  std::uint64_t data_offset = 0;
  std::uint64_t data_bytes = 0;
  FrameExtent extent;
  // Colour depth of the frame in bits, 0..8; 0 = not set.
  std::uint8_t color_bits = 0;
  // The local colour table, or a copy of the global one.
  ColorTable frame_palette;

 private:
  void OnLastRelease() override {
    if (encoded_data) encoded_data->clear();
  }
};

}  // namespace tilvex

#endif  // TILVEX_GIF_GIF_DATA_H_
