// The drawing side of the GIF picture: a GIF draws its logical screen as a
// viewer shows it once the frames up to the current one have been shown.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "gif/frame_composition.h"
#include "gif/frame_rendering.h"
#include "gif/gif_image.h"

namespace tilvex {

namespace {

// For each of `count` destination pixels from `first` of a span of
// `dest_size` drawn from `source_size` pixels: the source pixel it takes,
// by the nearest-pixel rule of CopyRectangle (pixel centres).
std::vector<int> SourcePixels(int first, int count, int dest_size, int source_size) {
  std::vector<int> sources;
  for (int i = first; i < first + count; ++i) {
    sources.push_back(dest_size == source_size
                          ? i
                          : static_cast<int>((static_cast<std::int64_t>(2 * i + 1) * source_size) /
                                             (2 * std::int64_t{dest_size})));
  }
  return sources;
}

// The distinct values of an increasing list, and for each entry of it the
// index of its value among them.
std::vector<int> Distinct(const std::vector<int>& values, std::vector<int>& index_of) {
  std::vector<int> distinct;
  for (int value : values) {
    if (distinct.empty() || distinct.back() != value) distinct.push_back(value);
    index_of.push_back(static_cast<int>(distinct.size()) - 1);
  }
  return distinct;
}

bool HasTransparentPixel(const AreaComposer& part) {
  for (int y = 0; y < part.Height(); ++y) {
    const ScreenPixel* row = part.Row(y);
    if (std::find(row, row + part.Width(), kTransparentPixel) != row + part.Width()) return true;
  }
  return false;
}

// A colour that no opaque pixel of the composed part has: the smallest one.
Color UnusedColor(const AreaComposer& part) {
  std::vector<Color> used;
  for (int y = 0; y < part.Height(); ++y) {
    const ScreenPixel* row = part.Row(y);
    for (int x = 0; x < part.Width(); ++x) used.push_back(ColorOf(row[x]));
  }
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  Color candidate = 0;
  for (Color color : used) {
    if (color != candidate) break;
    ++candidate;
  }
  return candidate;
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
  const Rect visible = IntersectRects(rect, Rect{0, 0, canvas.Width(), canvas.Height()});
  if (IsEmptyRect(visible) || composition.Width() <= 0 || composition.Height() <= 0) return;
  // Only the screen pixels the canvas shows are composed: a smaller drawing
  // of a large screen composes no more pixels than it draws.
  std::vector<int> column_of, row_of;
  AreaComposer composer(composition,
                        Distinct(SourcePixels(visible.left - rect.left, visible.Width(),
                                              rect.Width(), composition.Width()),
                                 column_of),
                        Distinct(SourcePixels(visible.top - rect.top, visible.Height(),
                                              rect.Height(), composition.Height()),
                                 row_of));
  while (composer.FramesComposed() < composition.FrameCount()) composer.Advance();

  // Where the screen is transparent the canvas shows through when drawing
  // transparently, and white otherwise.
  const bool keyed = TransparentDrawing() && HasTransparentPixel(composer);
  const Color key = keyed ? UnusedColor(composer) : kWhite;
  Raster part;
  if (composer.Width() == visible.Width() && composer.Height() == visible.Height()) {
    // Each pixel drawn takes a screen pixel of its own: the composed pixels
    // are the drawing, in order, and go straight into a canvas of screen
    // format when nothing is left out.
    if (!keyed && canvas.BitsPerPixel() == 32) {
      PaintPixels(composer.Row(0), composer.Width(), composer.Width(), composer.Height(), key,
                  canvas, visible.left, visible.top);
      return;
    }
    ShowPixels(composer.Row(0), composer.Width(), composer.Width(), composer.Height(), key, part);
  } else {
    std::vector<ScreenPixel> shown;
    shown.reserve(static_cast<std::size_t>(visible.Width()) * visible.Height());
    for (int y : row_of) {
      const ScreenPixel* row = composer.Row(y);
      for (int x : column_of) shown.push_back(row[x]);
    }
    ShowPixels(shown.data(), visible.Width(), visible.Width(), visible.Height(), key, part);
  }
  const Rect whole{0, 0, visible.Width(), visible.Height()};
  if (keyed) {
    CopyRectangleKeyed(canvas, visible, part, whole, key);
  } else {
    CopyRectangle(canvas, visible, part, whole);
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
