/*
 * Replaces the content of a GIF image from another picture, a single frame or an animated cursor,
 * and guards access to its frames. CopyFrom chooses by the source's dynamic type: another GIF is
 * copied frame by frame around the same shared holders, while the raster, cursor and single-frame
 * paths rebuild from ResetImage. ResetImage notifies nobody, so these paths call NotifyChanged
 * themselves once the new content is in place.
 */
#include "gif/gif_image.h"

#include <algorithm>
#include <optional>
#include <string>

#include "picture/icon/ani_cursor.h"
#include "picture/picture_formats.h"

namespace tilvex {

GifImage::GifImage() : shared_data(SharedRef<GifImageData>::Create()) {
  ResetImage();
  // Set once here, since ResetImage leaves this setting alone.
  transparent_drawing_ = true;
}

GifImage::~GifImage() {
  // The observer goes first, so that nothing can reach it while the frames are being destroyed.
  change_observer = nullptr;
  frame_list.clear();
}

void GifImage::ResetImage() {
  shared_data = SharedRef<GifImageData>::Create();
  // References obtained from FrameAt dangle from here on.
  frame_list.clear();
  damaged = false;
  current_index = -1;
  screen_background = kNoColor;
  loop_count = 1;
  loop_enabled = false;
  format_version = GifVersion::kNoVersion;
}

GifFrame& GifImage::FrameAt(int index) const {
  if (index < 0 || index >= FrameCount()) {
    Fail(Fault::kListIndexOutOfBounds, {.code = index});
  }
  return *frame_list[index];
}

void GifImage::CopyFrom(Picture* source) {
  if (source == this) return;
  if (source == nullptr) {
    ResetImage();
    NotifyChanged();
  } else if (auto* image = dynamic_cast<GifImage*>(source)) {
    shared_data = image->shared_data;
    format_version = image->format_version;
    screen_background = image->screen_background;
    loop_count = image->loop_count;
    loop_enabled = image->loop_enabled;
    damaged = image->damaged;
    frame_list.clear();
    for (const auto& source_frame : image->frame_list) {
      auto frame = std::make_unique<GifFrame>(this);
      frame->CopyFrom(*source_frame);
      // CopyFrom has just set this to true because the owners differ. This image also takes over
      // the source's global table, so the source's own flag holds here.
      frame->has_local_table = source_frame->has_local_table;
      frame_list.push_back(std::move(frame));
    }
    // Must follow the loop: each frame's CopyFrom makes this image recompute its logical size,
    // which would overwrite the values taken here.
    logical_width = image->logical_width;
    logical_height = image->logical_height;
    current_index = image->current_index;
    NotifyChanged();
  } else if (auto* raster = dynamic_cast<Raster*>(source)) {
    ResetImage();
    AppendFrame(*raster);
    NotifyChanged();
  } else if (auto* cursor = dynamic_cast<AniCursor*>(source)) {
    CopyFromCursor(*cursor);
  } else {
    Picture::CopyFrom(source);
  }
}

void GifImage::CopyFromCursor(const AniCursor& cursor) {
  ResetImage();
  screen_background = kSystemWindowColor;
  // Every step of the cursor's sequence becomes a frame, its frame drawn
  // over the window colour; steps that show the same frame share its pixels.
  std::vector<std::optional<Raster>> shown(cursor.FrameCount());
  for (const AniStep& step : cursor.Steps()) {
    std::optional<Raster>& raster = shown[step.frame];
    // Drawn once per cursor frame, however many steps show it.
    if (!raster) raster = cursor.FrameOver(step.frame, kSystemWindowColor);
    GifFrame& frame = FrameAt(AppendFrame(*raster));
    // Rates count sixtieths of a second; a delay beyond what a GIF file can
    // hold is held at the longest one it can.
    std::int64_t ms = step.rate == 0 ? 100 : std::int64_t{step.rate} * 100 / 6;
    frame.delay_ms = static_cast<std::uint32_t>(std::min<std::int64_t>(ms, kLongestGifDelayMs));
  }
  NotifyChanged();
}

void GifImage::CopyFrom(const GifFrame& source) {
  // Take what is needed of the source first: it may be one of this image's
  // own frames, which ResetImage destroys.
  struct {
    std::uint8_t aspect_byte = 0;
    std::uint8_t color_bits = 0;
    std::uint8_t color_resolution = 0;
    ColorTable global_palette;
  } screen;
  // A source without an owner leaves zeros and an empty palette to carry over.
  if (source.owner_image != nullptr) {
    const GifImageData& data = *source.owner_image->shared_data;
    screen.aspect_byte = data.aspect_byte;
    screen.color_bits = data.color_bits;
    screen.color_resolution = data.color_resolution;
    screen.global_palette = data.global_palette;
  }
  auto frame = std::make_unique<GifFrame>(this);
  frame->CopyFrom(source);

  ResetImage();
  // ResetImage made a new holder, so these writes do not reach images that share the old one.
  shared_data->aspect_byte = screen.aspect_byte;
  shared_data->color_bits = screen.color_bits;
  shared_data->color_resolution = screen.color_resolution;
  shared_data->global_palette = screen.global_palette;
  frame_list.push_back(std::move(frame));
  current_index = 0;
  // The recomputing inside frame->CopyFrom ran while the old frames were still listed; now the
  // list holds just the new one.
  RecomputeLogicalSize();
  if (format_version == GifVersion::kNoVersion) format_version = GifVersion::kGif87a;
  NotifyChanged();
}

bool GifImage::SharesDataWith(const Picture& other) const {
  const auto* image = dynamic_cast<const GifImage*>(&other);
  // Looks at the image-wide data only; the frames are not compared.
  return image != nullptr && image->shared_data == shared_data;
}

void GifImage::SetWidth(int) { Fail(Fault::kGifSizeFixed); }
void GifImage::SetHeight(int) { Fail(Fault::kGifSizeFixed); }

void RegisterGifFormat() { RegisterPictureFormat<GifImage>("gif", "CompuServe GIF Image"); }

std::int64_t TotalFramePixels(const GifImage& image) {
  std::int64_t pixels = 0;
  for (const auto& frame : image.frame_list) {
    const FrameExtent& extent = frame->shared_item->extent;
    // Widened before multiplying: 65535 x 65535 is 4,294,836,225, too much for 32 bits. Frames
    // that share one data item are each counted.
    pixels += std::int64_t{extent.width} * extent.height;
  }
  return pixels;
}

}  // namespace tilvex
