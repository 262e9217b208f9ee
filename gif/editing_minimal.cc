// The smallest frame-list editing and writing the GIF model needs: appending
// a frame from a raster, recomputing the logical size, and filling a frame
// from a raster. The full frame editing, frame-from-raster encoding and
// stream writer supersede this file as a whole.
#include <algorithm>

#include "gif/frame_rendering.h"
#include "gif/gif_image.h"

namespace tilvex {

int GifImage::AppendFrame(Picture& picture) {
  frame_list.push_back(std::make_unique<GifFrame>(this));
  current_index = FrameCount() - 1;
  frame_list.back()->CopyFrom(&picture);
  if (format_version == GifVersion::kNoVersion) format_version = GifVersion::kGif87a;
  if (FrameCount() > 1) format_version = GifVersion::kGif89a;
  return current_index;
}

void GifImage::RecomputeLogicalSize() {
  int width = 0;
  int height = 0;
  for (const auto& frame : frame_list) {
    width = std::max(width, FrameWidth(*frame) + frame->frame_origin.left);
    height = std::max(height, FrameHeight(*frame) + frame->frame_origin.top);
  }
  logical_width = static_cast<std::uint16_t>(width);
  logical_height = static_cast<std::uint16_t>(height);
}

void FillFrameFromPicture(GifFrame& frame, Picture& picture) {
  if (picture.IsBlank()) return frame.CopyFrom(nullptr);
  frame.ResetFrame();
  frame.frame_raster = std::make_unique<Raster>();
  if (auto* raster = dynamic_cast<Raster*>(&picture)) {
    *frame.frame_raster = *raster;
    if (raster->TransparentDrawing()) frame.transparent_key = raster->TransparentColor();
  } else {
    *frame.frame_raster = MakeFullSizeRaster(picture);
  }
}

void GifImage::SaveStream(Bytes&) { Fail("No GIF Data to write"); }

}  // namespace tilvex
