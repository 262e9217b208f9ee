// Turning a frame's encoded data into a palette raster, and drawing frames.
// Frames are never composed: a frame's raster has the frame's own size with
// its top-left pixel at 0, 0.
#ifndef TILVEX_GIF_FRAME_RENDERING_H_
#define TILVEX_GIF_FRAME_RENDERING_H_

#include <memory>

#include "gif/gif_frame.h"
#include "gif/lzw_decoder.h"
#include "picture/color.h"
#include "picture/geometry.h"
#include "picture/raster.h"

namespace tilvex {

// Raster depth for a frame's colour bits: 1 for 1, 4 for 2..4, 8 for 5..8;
// else fails with "Wrong number of colors; must be a power of 2".
int RasterDepthFor(int color_bits);

// The frame's raster, decoded from its encoded data on first use and kept.
// Always a raster, empty when the frame has no data.
Raster& FrameBitmap(GifFrame& frame);
// 0 for a frame with neither raster nor encoded data; else the size of
// FrameBitmap (decoding it if needed).
int FrameWidth(GifFrame& frame);
int FrameHeight(GifFrame& frame);

// Decodes a frame's raster band by band, from the top down, each band going
// on where the one before stopped: the rows of an interlaced frame come
// from a decoder for each of its four passes, so that no band decodes the
// data again from its start. Holds the frame's data, or reads it a piece at
// a time from `file` where the reader left it there.
class FrameRowReader {
 public:
  explicit FrameRowReader(const GifFrame& frame, const InputFile* file = nullptr);
  ~FrameRowReader();
  FrameRowReader(const FrameRowReader&) = delete;
  FrameRowReader& operator=(const FrameRowReader&) = delete;

  // Rows [top, bottom) of the frame's raster, as FrameBitmap would hold
  // them, into `rows`: a raster of the frame's width, depth and palette and
  // bottom - top rows. Each band must lie below the one before, if any.
  void Read(int top, int bottom, Raster& rows);
  // The bytes held: the data and the decoders.
  std::size_t HeldBytes() const;

 private:
  SharedRef<GifFrameData> data_;
  const InputFile* file_;
  LzwTarget target_;
  // One for the whole frame, or one for each pass of an interlaced frame.
  std::unique_ptr<LzwRowDecoder> decoders_[4];
};

// Stretches `source_rect` of `raster` (below 1 wide or high: the whole
// raster) onto width x height at left, top (below 1: the raster's size);
// destination pixels whose source pixel has the colour `key` keep their
// colour, except with key kNoColor.
void StretchDrawKeyed(Raster& canvas, int left, int top, int width, int height, Color key,
                      const Raster& raster, const Rect& source_rect);

}  // namespace tilvex

#endif  // TILVEX_GIF_FRAME_RENDERING_H_
