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

// A decoder of the frame's rows band by band (see DecodeFrameRows); the
// frame's data must outlive it. Null for a frame without data.
std::unique_ptr<LzwRowDecoder> FrameRowDecoder(const GifFrame& frame);
// Rows [top, bottom) of the frame's raster (as FrameBitmap would hold
// them) into `rows`, a raster of the frame's width, depth and palette and
// bottom - top rows, decoded with `decoder`, which must be able to put them
// out (LzwRowDecoder::CanDecode).
void DecodeFrameRows(const GifFrame& frame, LzwRowDecoder& decoder, int top, int bottom,
                     Raster& rows);

// Stretches `source_rect` of `raster` (below 1 wide or high: the whole
// raster) onto width x height at left, top (below 1: the raster's size);
// destination pixels whose source pixel has the colour `key` keep their
// colour, except with key kNoColor.
void StretchDrawKeyed(Raster& canvas, int left, int top, int width, int height, Color key,
                      const Raster& raster, const Rect& source_rect);

}  // namespace tilvex

#endif  // TILVEX_GIF_FRAME_RENDERING_H_
