// Editing the frame list of a GIF image: appending frames made from
// pictures, removing frames, the logical size that follows the frames, and
// the per-frame delay and transparent colour.
#include <algorithm>
#include <cstdint>
#include <limits>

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

}  // namespace

int GifImage::AppendFrame(Picture& picture) {
  frame_list.push_back(std::make_unique<GifFrame>(this));
  current_index = FrameCount() - 1;
  // When the copy fails, the frame stays in its reset state and the version
  // is left as it was.
  frame_list.back()->CopyFrom(&picture);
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
    width =
        std::max<std::int64_t>(width, std::int64_t{FrameWidth(*frame)} + frame->frame_origin.left);
    height =
        std::max<std::int64_t>(height, std::int64_t{FrameHeight(*frame)} + frame->frame_origin.top);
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
