// The drawing side of the GIF picture: a GIF draws its logical screen as a
// viewer shows it once the frames up to the current one have been shown.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "gif/frame_composition.h"
#include "gif/frame_rendering.h"
#include "gif/gif_image.h"
#include "picture/limits.h"

namespace tilvex {

namespace {

// The source span [first, last] that destination pixels [from, to) of a
// span of `dest_size` take from `source_size` pixels by the nearest-pixel
// rule of CopyRectangle (pixel centres).
std::pair<int, int> SourceSpan(int from, int to, int dest_size, int source_size) {
  auto source_of = [&](int i) {
    if (dest_size == source_size) return i;
    return static_cast<int>((static_cast<std::int64_t>(2 * i + 1) * source_size) /
                            (2 * std::int64_t{dest_size}));
  };
  return {source_of(from), source_of(to - 1)};
}

// The part of the screen that drawing it into `rect` of `canvas` shows.
Rect ScreenPartShown(const Raster& canvas, const Rect& rect, int width, int height) {
  const Rect visible = IntersectRects(rect, Rect{0, 0, canvas.Width(), canvas.Height()});
  if (IsEmptyRect(visible) || width <= 0 || height <= 0) return Rect{};
  const auto [left, right] =
      SourceSpan(visible.left - rect.left, visible.right - rect.left, rect.Width(), width);
  const auto [top, bottom] =
      SourceSpan(visible.top - rect.top, visible.bottom - rect.top, rect.Height(), height);
  return IntersectRects(Rect{left, top, right + 1, bottom + 1}, Rect{0, 0, width, height});
}

bool HasTransparentPixel(const AreaComposer& part) {
  for (int y = 0; y < part.Height(); ++y) {
    const ScreenPixel* row = part.Row(y);
    if (std::find(row, row + part.Width(), kTransparentPixel) != row + part.Width()) return true;
  }
  return false;
}

// A colour that no opaque pixel of the composed part has.
Color UnusedColor(const AreaComposer& part) {
  std::vector<std::uint64_t> used((1u << 24) / 64, 0);
  for (int y = 0; y < part.Height(); ++y) {
    const ScreenPixel* row = part.Row(y);
    for (int x = 0; x < part.Width(); ++x) {
      const Color color = ColorOf(row[x]);
      used[color >> 6] |= std::uint64_t{1} << (color & 63);
    }
  }
  for (std::size_t i = 0; i < used.size(); ++i) {
    if (used[i] != ~std::uint64_t{0}) {
      int bit = 0;
      while (used[i] >> bit & 1) ++bit;
      return static_cast<Color>(i * 64 + bit);
    }
  }
  return kNoColor;  // every colour is shown: more pixels than a picture may have
}

}  // namespace

bool GifImage::IsBlank() {
  if (frame_list.empty()) return true;
  GifFrame& frame = FrameAt(std::max(current_index, 0));
  if (frame.frame_raster) return false;
  const auto& data = frame.shared_item->encoded_data;
  return !data || data->empty();
}

int GifImage::ImageWidth() {
  if (IsBlank() || current_index < 0 || current_index >= FrameCount()) return 0;
  return ComposedScreenSize(*this).width;
}

int GifImage::ImageHeight() {
  if (IsBlank() || current_index < 0 || current_index >= FrameCount()) return 0;
  return ComposedScreenSize(*this).height;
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
  FrameAt(current_index);  // fails for an index past the frames
  const GifComposition composition(*this, current_index + 1);
  const Rect shown = ScreenPartShown(canvas, rect, composition.Width(), composition.Height());
  if (IsEmptyRect(shown)) return;
  CheckedPixelAreaBytes(shown.Width(), shown.Height(), 32);
  AreaComposer composer(composition, shown);
  while (composer.FramesComposed() < composition.FrameCount()) composer.Advance();

  // Where the screen is transparent the canvas shows through when drawing
  // transparently, and white otherwise.
  const bool keyed = TransparentDrawing() && HasTransparentPixel(composer);
  const Color key = keyed ? UnusedColor(composer) : kWhite;
  Raster part;
  ShowPixels(composer.Row(0), composer.Width(), composer.Width(), composer.Height(), key, part);
  const Rect source{-shown.left, -shown.top, composition.Width() - shown.left,
                    composition.Height() - shown.top};
  if (keyed) {
    CopyRectangleKeyed(canvas, rect, part, source, key);
  } else {
    CopyRectangle(canvas, rect, part, source);
  }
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
