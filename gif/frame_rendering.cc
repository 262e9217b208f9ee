/*
 * Decodes a frame's LZW data into a palette raster, whole or band by band, and draws rasters
 * stretched onto a canvas. FrameBitmap decodes once and keeps the raster in the frame, so the size
 * queries built on it may trigger a decode. FrameRowReader leaves the frame's raster alone and
 * keeps decoders between calls instead. Both ways share the same target description and palette,
 * which gives their rows the same depth and colours.
 */
#include "gif/frame_rendering.h"

#include <algorithm>
#include <vector>

#include "gif/color_table.h"
#include "gif/gif_image.h"
#include "gif/lzw_decoder.h"
#include "picture/error.h"

namespace tilvex {
namespace {

const ProgressObserver kNoProgress;

// The palette of a frame raster: 2^depth entries, the frame's colours
// first, the rest grey.
std::vector<Color> RasterPalette(const ColorTable& table, int depth) {
  // With 3 colour bits the depth is 4, so a table of 8 colours fills entries 0 to 7 and entries 8
  // to 15 stay grey. Every index the raster can hold thus has a colour.
  std::vector<Color> palette(std::size_t{1} << depth, MakeColor(128, 128, 128));
  const int used = std::min<int>(table.entry_count, static_cast<int>(palette.size()));
  for (int i = 0; i < used; ++i) palette[i] = table.EntryColor(i);
  return palette;
}

// Where and how the frame's rows are decoded to, but for the pixels.
LzwTarget FrameTarget(const GifFrame& frame) {
  const GifFrameData& item = *frame.shared_item;
  LzwTarget target;
  target.width = item.extent.width;
  target.height = item.extent.height;
  target.bits_per_pixel = RasterDepthFor(item.color_bits);
  target.interlaced = frame.interlaced_rows;
  target.color_bits = item.color_bits;
  return target;
}

// Decodes the frame's data into `raster`; adds any damage to the frame's.
void BuildFrameRaster(GifFrame& frame, Raster& raster) {
  const GifFrameData& item = *frame.shared_item;
  const int depth = RasterDepthFor(item.color_bits);
  raster.Allocate(item.extent.width, item.extent.height, depth);
  raster.SetPalette(RasterPalette(item.frame_palette, depth));
  if (!raster.HasPixels()) return;
  LzwTarget target = FrameTarget(frame);
  target.pixels = raster.MutableBits();
  target.stride = raster.Stride();
  const ProgressObserver& progress =
      frame.owner_image != nullptr ? frame.owner_image->progress_observer : kNoProgress;
  // Damage is only ever added here: a clean decode leaves an earlier mark standing.
  if (DecodeRasterData(*item.encoded_data, target, progress)) frame.damaged = true;
}

}  // namespace

int RasterDepthFor(int color_bits) {
  if (color_bits == 1) return 1;
  if (color_bits >= 2 && color_bits <= 4) return 4;
  if (color_bits >= 5 && color_bits <= 8) return 8;
  Fail(Fault::kWrongColorCount);
}

Raster& FrameBitmap(GifFrame& frame) {
  if (frame.frame_raster && frame.frame_raster->HasPixels()) return *frame.frame_raster;
  frame.frame_raster = std::make_unique<Raster>();
  if (frame.shared_item->encoded_data) BuildFrameRaster(frame, *frame.frame_raster);
  return *frame.frame_raster;
}

FrameRowReader::FrameRowReader(const GifFrame& frame, const InputFile* file)
    : data_(frame.shared_item), file_(file), target_(FrameTarget(frame)) {}

FrameRowReader::~FrameRowReader() = default;

void FrameRowReader::Read(int top, int bottom, Raster& rows) {
  const GifFrameData& item = *data_;
  rows.Allocate(item.extent.width, bottom - top, target_.bits_per_pixel);
  rows.SetPalette(RasterPalette(item.frame_palette, target_.bits_per_pixel));
  // Absent encoded_data ends the read even when data_bytes is set, so a frame whose bytes stay in
  // the file needs it present, though empty.
  if (!rows.HasPixels() || !item.encoded_data) return;
  // Each pass fills only its own rows of the band. For rows 0 to 7 of an interlaced frame, pass 0
  // gives row 0, pass 1 row 4, pass 2 rows 2 and 6, and pass 3 the odd rows.
  for (int pass = 0; pass < (target_.interlaced ? 4 : 1); ++pass) {
    std::unique_ptr<LzwRowDecoder>& decoder = decoders_[pass];
    const int rows_of = target_.interlaced ? pass : -1;
    if (!decoder || !decoder->CanDecode(top, bottom, rows_of)) {
      decoder =
          item.data_bytes > 0 && file_ != nullptr
              ? std::make_unique<LzwRowDecoder>(*file_, item.data_offset, item.data_bytes, target_)
              : std::make_unique<LzwRowDecoder>(*item.encoded_data, target_);
    }
    decoder->DecodeRows(top, bottom, rows.MutableBits(), rows.Stride(), target_.bits_per_pixel,
                        rows_of);
  }
}

std::size_t FrameRowReader::HeldBytes() const {
  std::size_t bytes = data_->encoded_data ? data_->encoded_data->capacity() : 0;
  for (const auto& decoder : decoders_) bytes += decoder ? decoder->HeldBytes() : 0;
  return bytes;
}

int FrameWidth(GifFrame& frame) {
  // Without this test FrameBitmap would give a frame without data an empty raster, and
  // GifImage::IsBlank would then no longer count it as blank.
  if (!frame.frame_raster && !frame.shared_item->encoded_data) return 0;
  return FrameBitmap(frame).Width();
}

int FrameHeight(GifFrame& frame) {
  if (!frame.frame_raster && !frame.shared_item->encoded_data) return 0;
  return FrameBitmap(frame).Height();
}

void StretchDrawKeyed(Raster& canvas, int left, int top, int width, int height, Color key,
                      const Raster& raster, const Rect& source_rect) {
  if (!raster.HasPixels()) return;
  Rect source = source_rect;
  if (source.Width() < 1 || source.Height() < 1)
    source = Rect{0, 0, raster.Width(), raster.Height()};
  // The default size comes from the whole raster, not from the source rectangle: 10 columns of a
  // raster 40 wide, drawn with width 0, are stretched to 40.
  if (width < 1) width = raster.Width();
  if (height < 1) height = raster.Height();
  const Rect dest{left, top, left + width, top + height};
  if (key == kNoColor) {
    CopyRectangle(canvas, dest, raster, source);
  } else {
    CopyRectangleKeyed(canvas, dest, raster, source, ResolveColor(key));
  }
}

}  // namespace tilvex
