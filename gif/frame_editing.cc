// Editing the frame list of a GIF image: appending frames made from
// pictures, removing frames, the logical size that follows the frames, and
// the per-frame delay and transparent colour.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "gif/frame_rendering.h"
#include "gif/gif_image.h"

namespace tilvex {

namespace {

// The logical screen is 16 bits wide and high; a frame reaching further is
// held by the largest screen a GIF can describe.
std::uint16_t ClampedLogicalSize(std::int64_t size) {
  return static_cast<std::uint16_t>(
      std::clamp<std::int64_t>(size, 0, std::numeric_limits<std::uint16_t>::max()));
}

// The right and bottom edges of a frame on the logical screen. A frame not
// rendered yet counts at the size its data declares, which is the size of
// the raster it decodes to: learning the size needs no decoding.
std::pair<std::int64_t, std::int64_t> FarEdges(const GifFrame& frame) {
  std::int64_t width = 0;
  std::int64_t height = 0;
  if (frame.frame_raster && frame.frame_raster->HasPixels()) {
    width = frame.frame_raster->Width();
    height = frame.frame_raster->Height();
  } else if (frame.shared_item->encoded_data) {
    width = frame.shared_item->extent.width;
    height = frame.shared_item->extent.height;
  }
  return {width + frame.frame_origin.left, height + frame.frame_origin.top};
}

}  // namespace

int GifImage::AppendFrame(Picture& picture) {
  frame_list.push_back(std::make_unique<GifFrame>(this));
  current_index = FrameCount() - 1;
  GifFrame& frame = *frame_list.back();
  // When the copy fails, the frame stays in its reset state and the version
  // is left as it was.
  frame.CopyContentFrom(&picture);
  // The frames before this one are unchanged, so the logical size only
  // grows to cover the new one: recomputing it over every frame would make
  // building an image of n frames cost n^2. The first frame sets it anew,
  // since a reset image keeps its old size.
  if (FrameCount() == 1) {
    RecomputeLogicalSize();
  } else {
    const auto [right, bottom] = FarEdges(frame);
    logical_width = ClampedLogicalSize(std::max<std::int64_t>(logical_width, right));
    logical_height = ClampedLogicalSize(std::max<std::int64_t>(logical_height, bottom));
  }
  if (format_version == GifVersion::kNoVersion) format_version = GifVersion::kGif87a;
  if (FrameCount() > 1) format_version = GifVersion::kGif89a;
  return current_index;
}

void GifImage::RemoveFrame(int index) {
  FrameAt(index);  // fails for a bad index before anything changes
  frame_list.erase(frame_list.begin() + index);
  RecomputeLogicalSize();
  if (current_index >= FrameCount()) --current_index;
  NotifyChanged();
}

void GifImage::RecomputeLogicalSize() {
  std::int64_t width = 0;
  std::int64_t height = 0;
  for (const auto& frame : frame_list) {
    const auto [right, bottom] = FarEdges(*frame);
    width = std::max(width, right);
    height = std::max(height, bottom);
  }
  logical_width = ClampedLogicalSize(width);
  logical_height = ClampedLogicalSize(height);
}

void GifImage::SetFrameDelay(GifFrame& frame, std::uint32_t ms) {
  if (ms == frame.delay_ms) return;
  frame.delay_ms = ms;
  GifImage& owner = frame.owner_image ? *frame.owner_image : *this;
  if (ms != 0) owner.format_version = GifVersion::kGif89a;
  owner.NotifyChanged();
}

void GifImage::SetFrameTransparentColor(GifFrame& frame, Color color) {
  if (color == frame.transparent_key) return;
  frame.transparent_key = color;
  GifImage& owner = frame.owner_image ? *frame.owner_image : *this;
  if (color != kNoColor) owner.format_version = GifVersion::kGif89a;
  owner.NotifyChanged();
}

void GifImage::RenderAllFrames() {
  const int count = FrameCount();
  for (int i = 0; i < count; ++i) {
    try {
      FrameBitmap(*frame_list[i]);
    } catch (const OperationCancelled&) {
      // Frames from the cancelled one on are dropped, last first.
      while (FrameCount() > i) frame_list.pop_back();
      damaged = true;
      return;
    }
  }
}

}  // namespace tilvex
