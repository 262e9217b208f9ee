/*
 * Works out what a GIF shows on its screen after each frame and paints such pixels into 32-bit
 * rasters. ComposingFrame reduces a frame to its raster, place, transparency and disposal, and
 * AreaComposer takes these records in order while keeping the current pixels of its area. Each
 * Advance first disposes of the frame before and then draws the next one, so between calls Row
 * shows the area with the latest frame on it. Frames build on one another, so none may be skipped.
 * Positions pass through three coordinate systems on the way: the screen, the area and the frame's
 * raster.
 */
#include "gif/frame_composition.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "gif/frame_rendering.h"
#include "gif/gif_image.h"

namespace tilvex {

namespace {

// Palette index of pixel x of a row of 1 or 4 bits per pixel.
std::uint8_t PackedIndex(const std::uint8_t* row, int x, int bits) {
  // The leftmost pixel sits in the highest bits. At 4 bits, pixel 5 is the low half of byte 2; at
  // 1 bit, pixel 10 is in byte 1, shifted down by 5.
  if (bits == 4) return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
  return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

}  // namespace

Disposal DisposalOf(std::uint8_t disposal_method) {
  switch (disposal_method) {
    case 2:
      return Disposal::kClear;
    case 3:
    case 4:  // the standard's value 3 read as a bit (1 << 2) by some encoders
      return Disposal::kRestore;
    default:
      return Disposal::kKeep;
  }
}

ScreenSize ComposedScreenSize(GifImage& image) {
  ScreenSize screen{image.logical_width, image.logical_height};
  if (image.FrameCount() == 0) return screen;
  GifFrame& first = image.FrameAt(0);
  const int width = FrameWidth(first);
  const int height = FrameHeight(first);
  // One side too large is enough to take both sides from the frame: an 80 x 60 frame on a 100 x 50
  // screen gives 80 x 60. The frame's origin plays no part, so a frame that only overhangs because
  // of its offset is clipped instead.
  if (width > screen.width || height > screen.height) return {width, height};
  return screen;
}

bool ShowsTransparentPixel(const GifComposition::Frame& frame, const Rect& area) {
  const Rect part = IntersectRects(frame.rect, area);
  if (frame.raster == nullptr || IsEmptyRect(part)) return false;
  const Raster& raster = *frame.raster;
  const int bits = raster.BitsPerPixel();
  // An index of -1 must stop here: memchr compares bytes, so it would take -1 for entry 255.
  if (bits <= 8 ? frame.transparent_index < 0 : frame.transparent_color == kNoColor) return false;
  std::vector<std::uint8_t> quads(4 * static_cast<std::size_t>(std::max(0, part.Width())));
  for (int y = part.top; y < part.bottom; ++y) {
    // From screen row to frame row to raster row: with the frame at top 10 and raster_top 2,
    // screen row 12 is raster row 0.
    const int sy = y - frame.rect.top - frame.raster_top;
    const int sx = part.left - frame.rect.left;
    if (bits == 8) {
      const std::uint8_t* row = raster.Row(sy) + sx;
      if (std::memchr(row, frame.transparent_index, part.Width()) != nullptr) return true;
    } else if (bits < 8) {
      for (int x = 0; x < part.Width(); ++x) {
        if (PackedIndex(raster.Row(sy), sx + x, bits) == frame.transparent_index) return true;
      }
    } else {
      raster.ConvertRowToBgrx(sy, sx, part.Width(), quads.data());
      for (int x = 0; x < part.Width(); ++x) {
        const std::uint8_t* q = &quads[4 * static_cast<std::size_t>(x)];
        if (MakeColor(q[2], q[1], q[0]) == frame.transparent_color) return true;
      }
    }
  }
  return false;
}

GifComposition::Frame ComposingFrame(const GifImage& image, const GifFrame& source, bool first,
                                     int width, int height, const Raster* raster, int raster_top) {
  GifComposition::Frame frame;
  // An empty raster is treated like none at all, so that Draw never meets a raster without pixels.
  if (raster != nullptr && raster->HasPixels()) frame.raster = raster;
  frame.raster_top = raster_top;
  FrameOrigin origin = source.frame_origin;
  // A first frame that does not fit the screen made the screen its size.
  if (first && (width > image.logical_width || height > image.logical_height)) {
    origin = FrameOrigin{};
  }
  frame.rect = Rect{origin.left, origin.top, origin.left + width, origin.top + height};
  if (source.transparent_key != kNoColor && raster != nullptr) {
    const Color key = ResolveColor(source.transparent_key);
    if (raster->BitsPerPixel() <= 8) {
      // The reader gives the transparent entry a colour no other entry of
      // the frame's table has, so its first occurrence is the entry.
      const std::vector<Color>& palette = raster->Palette();
      const auto at = std::find(palette.begin(), palette.end(), key);
      // If the palette lacks the colour, the index stays -1 and the whole frame is drawn opaque.
      if (at != palette.end()) frame.transparent_index = static_cast<int>(at - palette.begin());
    } else {
      frame.transparent_color = key;
    }
  }
  frame.disposal = DisposalOf(source.disposal_method);
  return frame;
}

GifComposition::GifComposition(GifImage& image, int frame_count) {
  const ScreenSize screen = ComposedScreenSize(image);
  width_ = screen.width;
  height_ = screen.height;
  frames_.reserve(static_cast<std::size_t>(std::max(0, frame_count)));
  for (int i = 0; i < frame_count; ++i) {
    GifFrame& source = image.FrameAt(i);
    const Raster& raster = FrameBitmap(source);
    // Only the raster's address is kept, so the pixels are not copied and must stay in place while
    // the composition is used.
    frames_.push_back(
        ComposingFrame(image, source, i == 0, raster.Width(), raster.Height(), &raster));
  }
}

bool GifComposition::FramesAreWholeScreens() const {
  const Rect screen{0, 0, width_, height_};
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    const Rect& rect = frames_[i].rect;
    // A frame may reach past the right and bottom edges, as the excess is clipped, but its origin
    // must be exactly 0, 0.
    if (rect.left != 0 || rect.top != 0 || rect.right < width_ || rect.bottom < height_) {
      return false;
    }
    // The first frame is exempt: nothing lies below it, so its transparent pixels stay transparent
    // on the screen too.
    if (i > 0 && ShowsTransparentPixel(frames_[i], screen)) return false;
  }
  return true;
}

namespace {

std::vector<int> Consecutive(int from, int to) {
  std::vector<int> values;
  for (int v = from; v < to; ++v) values.push_back(v);
  return values;
}

// The indices of `values` (increasing, and consecutive when `consecutive`)
// that lie in [from, to).
std::pair<int, int> IndicesWithin(const std::vector<int>& values, bool consecutive, int from,
                                  int to) {
  if (values.empty()) return {0, 0};
  // With values 10 to 19 and the range [5, 13), clamping gives {0, 3}, the indices of 10, 11 and
  // 12.
  if (consecutive) {
    const int size = static_cast<int>(values.size());
    return {std::clamp(from - values.front(), 0, size), std::clamp(to - values.front(), 0, size)};
  }
  // With values 0, 3, 6, 9 and the range [2, 7), the searches give {1, 3}, the indices of 3 and 6.
  const auto first = std::lower_bound(values.begin(), values.end(), from);
  const auto last = std::lower_bound(first, values.end(), to);
  return {static_cast<int>(first - values.begin()), static_cast<int>(last - values.begin())};
}

bool AreConsecutive(const std::vector<int>& values) {
  // Holds only for an increasing list, where a gap makes the span larger than the count allows: 4,
  // 5, 6 spans 2 and passes, 4, 5, 7 spans 3 and does not.
  return values.empty() || values.back() - values.front() == static_cast<int>(values.size()) - 1;
}

}  // namespace

AreaComposer::AreaComposer(const GifComposition& composition, const Rect& area)
    : AreaComposer(composition.Width(), composition.Height(), area) {
  composition_ = &composition;
}

// No composition is set here, so an area built this way must be driven by Advance(frame); the form
// without a frame reads composition_.
AreaComposer::AreaComposer(int width, int height, const Rect& area) : composition_(nullptr) {
  const Rect part = IntersectRects(area, Rect{0, 0, width, height});
  columns_ = Consecutive(part.left, part.right);
  rows_ = Consecutive(part.top, part.bottom);
  width_ = static_cast<int>(columns_.size());
  height_ = static_cast<int>(rows_.size());
  pixels_.assign(static_cast<std::size_t>(width_) * height_, kTransparentPixel);
}

AreaComposer::AreaComposer(const GifComposition& composition, std::vector<int> columns,
                           std::vector<int> rows)
    : composition_(&composition), columns_(std::move(columns)), rows_(std::move(rows)) {
  width_ = static_cast<int>(columns_.size());
  height_ = static_cast<int>(rows_.size());
  consecutive_ = AreConsecutive(columns_);
  consecutive_rows_ = AreConsecutive(rows_);
  pixels_.assign(static_cast<std::size_t>(width_) * height_, kTransparentPixel);
}

Rect AreaComposer::PartOf(const Rect& frame_rect) const {
  const auto [left, right] =
      IndicesWithin(columns_, consecutive_, frame_rect.left, frame_rect.right);
  const auto [top, bottom] =
      IndicesWithin(rows_, consecutive_rows_, frame_rect.top, frame_rect.bottom);
  const Rect part{left, top, right, bottom};
  return IsEmptyRect(part) ? Rect{} : part;
}

// The frame is looked up before next_ moves on, which happens inside the other overload.
Rect AreaComposer::Advance() { return Advance(composition_->FrameAt(next_)); }

Rect AreaComposer::Advance(const GifComposition::Frame& frame) {
  disposed_ = Rect{};
  drawn_ = Rect{};
  // Disposal waits until the next frame arrives, which keeps the last frame visible in between. A
  // frame without a raster changed nothing and saved nothing, so there is nothing to undo for it.
  if (next_++ > 0 && previous_disposal_ != Disposal::kKeep && previous_drew_) {
    const Rect part = PartOf(previous_rect_);
    if (!IsEmptyRect(part)) {
      for (int y = part.top; y < part.bottom; ++y) {
        const std::size_t start = static_cast<std::size_t>(y) * width_ + part.left;
        if (previous_disposal_ == Disposal::kClear) {
          std::fill_n(pixels_.begin() + start, part.Width(), kTransparentPixel);
        } else {
          // saved_ is valid only within the part the previous frame covered. PartOf yields that
          // same part again, since the area's columns and rows never change.
          std::copy_n(saved_.begin() + start, part.Width(), pixels_.begin() + start);
        }
      }
      disposed_ = part;
    }
  }
  // Recorded before the early return below, because the next call needs them even if this frame
  // draws nothing here.
  previous_rect_ = frame.rect;
  previous_disposal_ = frame.disposal;
  previous_drew_ = frame.raster != nullptr;
  const Rect part = PartOf(frame.rect);
  if (IsEmptyRect(part) || frame.raster == nullptr) return disposed_;
  // The copy is taken after the previous disposal and before drawing. With two restoring frames in
  // a row, the second therefore saves the area without the first one on it.
  if (frame.disposal == Disposal::kRestore) {
    saved_.resize(pixels_.size());
    for (int y = part.top; y < part.bottom; ++y) {
      const std::size_t start = static_cast<std::size_t>(y) * width_ + part.left;
      std::copy_n(pixels_.begin() + start, part.Width(), saved_.begin() + start);
    }
  }
  Draw(frame, part);
  drawn_ = part;
  return UniteRects(disposed_, part);
}

void AreaComposer::Draw(const GifComposition::Frame& frame, const Rect& part) {
  const Raster& raster = *frame.raster;
  const int bits = raster.BitsPerPixel();
  const int count = part.Width();
  // Raster column of area column part.left, and of each one when the area
  // columns are not consecutive.
  const int sx = columns_[part.left] - frame.rect.left;
  if (!consecutive_) {
    source_columns_.resize(static_cast<std::size_t>(count));
    for (int x = 0; x < count; ++x) source_columns_[x] = columns_[part.left + x] - frame.rect.left;
  }
  auto source_x = [&](int x) { return consecutive_ ? sx + x : source_columns_[x]; };
  if (bits <= 8) {
    const std::vector<Color>& palette = raster.Palette();
    // The table covers every index the depth can express, so a pixel past the end of a short
    // palette is drawn black rather than read out of bounds.
    const std::size_t entries = std::size_t{1} << bits;
    colors_.resize(entries);
    for (std::size_t i = 0; i < entries; ++i) {
      colors_[i] = OpaquePixel(i < palette.size() ? palette[i] : kBlack);
    }
    const int transparent = frame.transparent_index;
    if (bits < 8 || !consecutive_) indices_.resize(static_cast<std::size_t>(count));
    for (int y = part.top; y < part.bottom; ++y) {
      const std::uint8_t* row = raster.Row(rows_[y] - frame.rect.top - frame.raster_top);
      // Right only where one byte is one pixel and the columns are consecutive; then the row is
      // read in place. Otherwise the indices are first gathered into indices_.
      const std::uint8_t* index = row + sx;
      if (bits < 8 || !consecutive_) {
        for (int x = 0; x < count; ++x) {
          indices_[x] = bits == 8 ? row[source_x(x)] : PackedIndex(row, source_x(x), bits);
        }
        index = indices_.data();
      }
      ScreenPixel* out = pixels_.data() + static_cast<std::size_t>(y) * width_ + part.left;
      for (int x = 0; x < count; ++x) {
        // The index is a byte, so a transparent value of -1 matches none and every pixel is drawn.
        if (index[x] != transparent) out[x] = colors_[index[x]];
      }
    }
    return;
  }
  // The raster columns from the first sampled to the last, converted once a
  // row; the sampled ones are picked from them.
  const int span = source_x(count - 1) - sx + 1;
  // The index buffer is reused here for four bytes a pixel.
  indices_.resize(4 * static_cast<std::size_t>(span));
  for (int y = part.top; y < part.bottom; ++y) {
    raster.ConvertRowToBgrx(rows_[y] - frame.rect.top - frame.raster_top, sx, span,
                            indices_.data());
    ScreenPixel* out = pixels_.data() + static_cast<std::size_t>(y) * width_ + part.left;
    for (int x = 0; x < count; ++x) {
      const std::uint8_t* q = &indices_[4 * static_cast<std::size_t>(source_x(x) - sx)];
      const Color color = MakeColor(q[2], q[1], q[0]);
      // OpaquePixel sets the top byte, so black is stored as 0xFF000000 and is not mistaken for
      // kTransparentPixel, which is 0.
      if (color != frame.transparent_color) out[x] = OpaquePixel(color);
    }
  }
}

void PaintPixels(const ScreenPixel* pixels, std::size_t stride, int width, int height,
                 Color transparent, Raster& raster, int left, int top) {
  PaintPixels(pixels, stride, width, height, transparent, raster.MutableBits(), raster.Stride(),
              left, top);
}

void PaintPixels(const ScreenPixel* pixels, std::size_t stride, int width, int height,
                 Color transparent, std::uint8_t* bits, std::size_t bits_stride, int left,
                 int top) {
  for (int y = 0; y < height; ++y) {
    const ScreenPixel* from = pixels + stride * y;
    // Four bytes a pixel: at left 3 and top 2 with rows 400 bytes apart, painting starts at byte
    // 812.
    std::uint8_t* to = bits + bits_stride * (top + y) + 4 * static_cast<std::size_t>(left);
    for (int x = 0; x < width; ++x, to += 4) {
      const Color color = IsOpaque(from[x]) ? ColorOf(from[x]) : transparent;
      to[0] = BlueOf(color);
      to[1] = GreenOf(color);
      to[2] = RedOf(color);
      to[3] = 0;
    }
  }
}

void ShowPixels(const ScreenPixel* pixels, std::size_t stride, int width, int height,
                Color transparent, Raster& raster) {
  raster.Allocate(width, height, 32);
  // A raster that has no pixels after Allocate is left unpainted.
  if (raster.HasPixels()) PaintPixels(pixels, stride, width, height, transparent, raster, 0, 0);
}

// Edges that have crossed count as empty too, which lets IntersectRects simply take the inner
// edges and test the result.
bool IsEmptyRect(const Rect& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

Rect IntersectRects(const Rect& a, const Rect& b) {
  const Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
  return IsEmptyRect(r) ? Rect{} : r;
}

// Empty inputs are set aside first, or their edges would stretch the result. The union may hold
// pixels of neither: columns 0 to 3 and 10 to 11 unite to 0 to 11.
Rect UniteRects(const Rect& a, const Rect& b) {
  if (IsEmptyRect(a)) return IsEmptyRect(b) ? Rect{} : b;
  if (IsEmptyRect(b)) return a;
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

}  // namespace tilvex
