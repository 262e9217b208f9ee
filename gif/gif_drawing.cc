// The drawing side of the GIF picture: a GIF draws its current frame.
#include "gif/frame_rendering.h"
#include "gif/gif_image.h"

namespace tilvex {

bool GifImage::IsBlank() {
  if (frame_list.empty()) return true;
  GifFrame& frame = FrameAt(std::max(current_index, 0));
  if (frame.frame_raster) return false;
  const auto& data = frame.shared_item->encoded_data;
  return !data || data->empty();
}

int GifImage::ImageWidth() {
  if (IsBlank() || current_index < 0 || current_index >= FrameCount()) return 0;
  return FrameBitmap(*frame_list[current_index]).Width();
}

int GifImage::ImageHeight() {
  if (IsBlank() || current_index < 0 || current_index >= FrameCount()) return 0;
  return FrameBitmap(*frame_list[current_index]).Height();
}

bool GifImage::HasTransparency() {
  if (!TransparentDrawing()) return false;
  for (const auto& frame : frame_list) {
    if (frame->transparent_key != kNoColor) return true;
  }
  return false;
}

void GifImage::DrawImage(Raster& canvas, const Rect& rect) {
  if (current_index < 0) return;
  DrawFrame(FrameAt(current_index), canvas, rect, HasTransparency());
}

Raster& GifImage::CurrentRaster() {
  if (frame_list.empty()) {
    current_index = 0;
    Raster empty;
    CopyFrom(&empty);
    return FrameBitmap(*frame_list[0]);
  }
  const bool valid = current_index >= 0 && current_index < FrameCount();
  return FrameBitmap(*frame_list[valid ? current_index : 0]);
}

const std::vector<Color>* GifImage::CurrentPalette() {
  if (frame_list.empty()) return nullptr;
  return &CurrentRaster().Palette();
}

void GifImage::CopyTo(Picture& target) {
  if (auto* image = dynamic_cast<GifImage*>(&target)) return image->CopyFrom(this);
  if (IsBlank()) return target.CopyFrom(nullptr);
  if (current_index >= 0) return FrameAt(current_index).CopyTo(target);
  target.CopyFrom(&CurrentRaster());
}

}  // namespace tilvex
