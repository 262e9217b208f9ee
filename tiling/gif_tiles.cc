#include "tiling/gif_tiles.h"

#include "gif/frame_rendering.h"
#include "gif/gif_image.h"
#include "picture/error.h"
#include "picture/jpeg_picture.h"
#include "picture/limits.h"

namespace tilvex {

namespace {

// What a tile GIF carries for the whole image comes from the source file.
// Each image gets a data holder of its own, since encoding a tile may give
// the image a global table.
void CopyImageWideData(const GifImage& from, GifImage& to) {
  const GifImageData& data = *from.shared_data;
  to.shared_data->comment_lines = data.comment_lines;
  to.shared_data->aspect_byte = data.aspect_byte;
  to.shared_data->color_bits = data.color_bits;
  to.shared_data->color_resolution = data.color_resolution;
  to.shared_data->global_palette = data.global_palette;
  to.format_version = from.format_version;
  to.screen_background = from.screen_background;
  to.loop_enabled = from.loop_enabled;
  to.loop_count = from.loop_count;
}

}  // namespace

GifTileSource::GifTileSource(const std::string& path) : image_wide_(std::make_unique<GifImage>()) {
  GifImage source;
  source.LoadFile(path);
  // Every frame is held rendered for the run. A few bytes can declare many
  // frames of the largest size, so their pixels together are held to four
  // times the limit of one picture (1 GiB at 8 bits per pixel).
  if (TotalFramePixels(source) > 4 * CurrentDecodeLimits().max_pixels) {
    Fail(kPixelAreaTooLargeMessage);
  }
  source.RenderAllFrames();
  for (int i = 0; i < source.FrameCount(); ++i) {
    GifFrame& frame = source.FrameAt(i);
    frames_.push_back({FrameBitmap(frame), frame.delay_ms, frame.transparent_key});
  }
  CopyImageWideData(source, *image_wide_);
}

GifTileSource::~GifTileSource() = default;

void GifTileSource::WriteTile(const Rect& tile_rect, Raster& tile, JpegPicture* jpeg_writer,
                              const std::string& jpg_path, const std::string& gif_path) const {
  GifImage gif;
  CopyImageWideData(*image_wide_, gif);

  const Rect whole_tile{0, 0, tile_rect.Width(), tile_rect.Height()};
  for (const Frame& frame : frames_) {
    // The rectangle is taken in the frame's own raster: frames are neither
    // placed on the logical screen nor composed onto one another.
    CopyRectangle(tile, whole_tile, frame.raster, tile_rect);
    GifFrame& appended = gif.FrameAt(gif.AppendFrame(tile));
    gif.SetFrameTransparentColor(appended, frame.transparent_key);
    gif.SetFrameDelay(appended, frame.delay_ms);
  }
  // Appended next to the frames read from the file, the tile frames always
  // made an image of more than one frame, which is written as GIF89a.
  if (!frames_.empty()) gif.format_version = GifVersion::kGif89a;

  if (jpeg_writer != nullptr && !frames_.empty()) {
    jpeg_writer->CopyFrom(&tile);
    jpeg_writer->SaveFile(jpg_path);
  }
  gif.SaveFile(gif_path);
}

}  // namespace tilvex
