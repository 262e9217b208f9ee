// Variable-length LZW decompression of GIF table-based image data (GIF89a,
// appendix F), into palette indices at 1, 4 or 8 bits per pixel, with the
// standard's interlaced row order. Damaged data never fails: decoding stops
// and reports the damage.
#ifndef TILVEX_GIF_LZW_DECODER_H_
#define TILVEX_GIF_LZW_DECODER_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "picture/picture.h"

namespace tilvex {

class InputFile;

struct LzwTarget {
  // Row y (0 = top) starts at pixels + y * stride; the area is zero-filled
  // and holds width x height pixels at bits_per_pixel.
  std::uint8_t* pixels = nullptr;
  std::size_t stride = 0;
  int width = 0;
  int height = 0;
  int bits_per_pixel = 8;  // 1, 4 or 8; packed from the high bits down
  bool interlaced = false;
  // The frame's colour bits, 0..8: every pixel value is masked to them.
  int color_bits = 8;
};

// Decodes `encoded` (minimum code size byte, then data sub-blocks) into
// `target`. Returns true when the data was found damaged. Fails with
// "Stream read error" only when `encoded` is empty, and passes on a failure
// of `progress`.
bool DecodeRasterData(ByteSpan encoded, const LzwTarget& target, const ProgressObserver& progress);

// Decodes a frame's image data a band of rows at a time, holding no more of
// the frame than the codes still need: the pixels go through a window, and
// strings that codes name and the window has passed are kept apart. Each
// pixel comes out as DecodeRasterData puts it, so a frame far larger than
// memory can be read band by band, and the bands of a frame that is not
// interlaced from the top down cost one pass over its data in all.
class LzwRowDecoder {
 public:
  // For the data `encoded` (which must outlive the decoder) of a frame of
  // `target`'s size, order and colour bits; `target`'s pixels and stride
  // are not used. `window_pixels` (0: the default) sets the window, at
  // least large enough for the decoder's needs: tests make it small.
  LzwRowDecoder(ByteSpan encoded, const LzwTarget& target, std::size_t window_pixels = 0);
  // The same for data left in a file: `bytes` bytes from `offset` on (see
  // GifFrameReader). The file must outlive the decoder; only a piece of the
  // data is held at a time.
  LzwRowDecoder(const InputFile& file, std::uint64_t offset, std::uint64_t bytes,
                const LzwTarget& target, std::size_t window_pixels = 0);
  ~LzwRowDecoder();
  LzwRowDecoder(const LzwRowDecoder&) = delete;
  LzwRowDecoder& operator=(const LzwRowDecoder&) = delete;

  // Whether rows [top, bottom) can still be put out: none of them has gone
  // by already (rows arrive from the top down, in passes when interlaced).
  // With `pass` 0..3 only the rows of that pass of an interlaced frame
  // count.
  bool CanDecode(int top, int bottom, int pass = -1) const;
  // Decodes on until rows [top, bottom) of the frame (of `pass` only, when
  // 0..3) have arrived, or the data ends, and puts them into `rows` at
  // `bits_per_pixel` (1, 4 or 8), row y at rows + (y - top) * stride; the
  // caller zero-fills `rows`, and rows the data does not reach stay so.
  // Only where CanDecode(top, bottom, pass).
  void DecodeRows(int top, int bottom, std::uint8_t* rows, std::size_t stride, int bits_per_pixel,
                  int pass = -1);
  // The data was found damaged so far (as DecodeRasterData reports it).
  bool Damaged() const;
  // The bytes the decoder holds, beside the data.
  std::size_t HeldBytes() const;

 private:
  class State;
  std::unique_ptr<State> state_;
};

}  // namespace tilvex

#endif  // TILVEX_GIF_LZW_DECODER_H_
