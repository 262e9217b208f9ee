#include "gif/frame_from_raster.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "gif/color_reduction.h"
#include "gif/gif_image.h"
#include "gif/lzw_encoder.h"
#include "picture/error.h"
#include "picture/limits.h"
#include "picture/raster.h"

namespace tilvex {

namespace {

// Width, height and logical screen are 16-bit fields in a GIF file.
constexpr int kLargestGifSize = std::numeric_limits<std::uint16_t>::max();

// What a picture that cannot be copied directly shows where it draws nothing.
constexpr Color kFillColor = MakeColor(255, 0, 255);

const ProgressObserver kNoProgress;

std::uint16_t Widened(std::uint16_t current, std::int64_t edge) {
  return static_cast<std::uint16_t>(std::clamp<std::int64_t>(edge, current, kLargestGifSize));
}

}  // namespace

void FillFrameFromPicture(GifFrame& frame, Picture& picture) {
  if (picture.IsBlank()) {
    frame.CopyFrom(nullptr);
    return;
  }
  frame.ResetFrame();
  frame.frame_raster = std::make_unique<Raster>();
  Raster& raster = *frame.frame_raster;
  auto* source_raster = dynamic_cast<Raster*>(&picture);
  try {
    // A copy of a raster shares its pixels only until either side changes.
    raster.CopyFrom(&picture);
  } catch (const Error&) {
    raster = Raster();
    raster.SetSize(picture.ImageWidth(), picture.ImageHeight());
    for (int y = 0; y < raster.Height(); ++y) {
      std::uint8_t* row = raster.MutableRow(y);
      for (int x = 0; x < raster.Width(); ++x, row += 4) {
        row[0] = BlueOf(kFillColor);
        row[1] = GreenOf(kFillColor);
        row[2] = RedOf(kFillColor);
        row[3] = 0;
      }
    }
    DrawAt(raster, 0, 0, picture);
  }
  if (picture.TransparentDrawing()) {
    // A 32-bit raster shows the fill colour as it is.
    frame.transparent_key = source_raster ? source_raster->TransparentColor() : kFillColor;
  }
}

void EncodeFrameRaster(GifFrame& frame) {
  const Raster* raster = frame.frame_raster.get();
  if (raster == nullptr || !raster->HasPixels() || raster->Width() <= 0 || raster->Height() <= 0) {
    Fail(Fault::kNoGifData);
  }
  int bits = raster->BitsPerPixel();
  IndexedBmp bmp =
      (bits == 1 || bits == 4 || bits == 8)
          ? IndexedBmpFromRaster(*raster)
          : BitmapToMemoryStream(
                *raster, 8,
                frame.greyscale_reduction ? ReductionMethod::kGrey : ReductionMethod::kHistogram);
  EncodeIndexedBmp(frame, bmp);
}

void EncodeIndexedBmp(GifFrame& frame, const IndexedBmp& bmp) {
  const int width = bmp.Width();
  const int height = bmp.Height();
  const int bits = bmp.BitsPerPixel();
  if (bits != 1 && bits != 4 && bits != 8) Fail(Fault::kGifEncodingError);
  const std::uint8_t* rows = bmp.Rows();  // checks that every row is there
  // A larger frame would be written with the low 16 bits of its size, which
  // no reader could decode.
  if (width > kLargestGifSize || height > kLargestGifSize) Fail(Fault::kGifEncodingError);
  const int colors = 1 << bits;

  frame.interlaced_rows = false;
  GifFrameData& item = *frame.shared_item;
  item.frame_palette = ColorTable();
  item.frame_palette.entry_count = colors;
  for (int i = 0; i < colors; ++i) item.frame_palette.SetEntry(i, bmp.PaletteColor(i));

  if (item.encoded_data) {
    item.encoded_data->clear();
  } else {
    item.encoded_data.emplace();
  }
  // Room for the usual outcome, a little less than the indexed rows, so that
  // the data rarely has to move while it grows.
  const std::size_t raw = RowStride(width, bits) * static_cast<std::size_t>(height);
  item.encoded_data->reserve(raw + raw / 8 + 16);
  GifImage* owner = frame.owner_image;
  try {
    EncodeRasterData(*item.encoded_data, width, height, bits, rows,
                     owner ? owner->progress_observer : kNoProgress);
  } catch (...) {
    // Partial data must never pass for an encoded frame: the next save
    // encodes it again.
    item.encoded_data.reset();
    try {
      throw;
    } catch (const OperationCancelled&) {
      frame.ResetFrame();
      throw;
    }
  }
  item.color_bits = static_cast<std::uint8_t>(bits);

  if (owner != nullptr && owner->shared_data->global_palette.entry_count == 0) {
    owner->shared_data->global_palette = item.frame_palette;
    owner->shared_data->color_bits = item.color_bits;
    frame.has_local_table = false;
  } else {
    frame.has_local_table = true;
  }
  item.extent = FrameExtent{width, height};
  if (owner != nullptr) {
    owner->logical_width =
        Widened(owner->logical_width, std::int64_t{frame.frame_origin.left} + width);
    owner->logical_height =
        Widened(owner->logical_height, std::int64_t{frame.frame_origin.top} + height);
  }
}

}  // namespace tilvex
