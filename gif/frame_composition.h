// Composing the frames of a GIF on its logical screen, as the browsers show
// an animation: each frame drawn at its place over what the frames before it
// and their disposal left, clipped to the screen, its transparent pixels
// leaving what lies below. Pixels no frame has drawn are transparent.
//
// Disposal, applied to the frame's rectangle once it has been shown:
//   0, 1 and 5..7  keep it;
//   2              clear it to transparent (the browsers do not paint the
//                  background colour);
//   3, and 4 as the browsers read it
//                  restore it to what it was before the frame was drawn.
#ifndef TILVEX_GIF_FRAME_COMPOSITION_H_
#define TILVEX_GIF_FRAME_COMPOSITION_H_

#include <cstdint>
#include <vector>

#include "picture/color.h"
#include "picture/geometry.h"
#include "picture/raster.h"

namespace tilvex {

class GifFrame;
class GifImage;

// One pixel of the composed screen: kTransparentPixel, or an opaque colour.
using ScreenPixel = std::uint32_t;
inline constexpr ScreenPixel kTransparentPixel = 0;
constexpr ScreenPixel OpaquePixel(Color color) { return 0xFF000000u | (color & 0x00FFFFFFu); }
constexpr bool IsOpaque(ScreenPixel pixel) { return pixel != kTransparentPixel; }
constexpr Color ColorOf(ScreenPixel pixel) { return pixel & 0x00FFFFFFu; }

enum class Disposal { kKeep, kClear, kRestore };
Disposal DisposalOf(std::uint8_t disposal_method);

// The size of the screen the frames are composed on: the logical screen, or
// the first frame's size when that frame does not fit the screen (the
// first frame is then placed at 0, 0), as browsers show a GIF whose screen
// is too small, zero included.
struct ScreenSize {
  int width = 0;
  int height = 0;
};
ScreenSize ComposedScreenSize(GifImage& image);

// What composing needs of the first frames of an image, taken once: each
// frame's raster, place, transparency and disposal. The image must outlive
// it, its frames unchanged.
class GifComposition {
 public:
  // Renders frames 0 .. frame_count - 1 of `image` as needed.
  GifComposition(GifImage& image, int frame_count);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int FrameCount() const { return static_cast<int>(frames_.size()); }

  // True when every composed frame is the frame's own raster: every frame
  // covers the whole screen from its top-left corner, and no frame after
  // the first has a transparent pixel on the screen.
  bool FramesAreWholeScreens() const;

  struct Frame {
    // The frame's own raster; null for a frame without pixels, which draws
    // nothing.
    const Raster* raster = nullptr;
    // The frame row that the raster's row 0 holds: a raster may hold only
    // the rows a part of the screen needs.
    int raster_top = 0;
    Rect rect;  // on the screen, not clipped
    // For a raster of 1, 4 or 8 bits: the palette index drawn as
    // transparent, or -1. For other rasters: the colour, or kNoColor.
    int transparent_index = -1;
    Color transparent_color = kNoColor;
    Disposal disposal = Disposal::kKeep;
  };
  const Frame& FrameAt(int index) const { return frames_[index]; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Frame> frames_;
};

// What composing needs of frame `source` of `image`, whose pixels are the
// `width` x `height` pixels of `raster` (null or empty when it has none),
// or rows of them from `raster_top` on. The first frame of an image is
// placed at 0, 0 when it does not fit the logical screen.
GifComposition::Frame ComposingFrame(const GifImage& image, const GifFrame& source, bool first,
                                     int width, int height, const Raster* raster,
                                     int raster_top = 0);

// Whether the frame shows a transparent pixel inside `area` of the screen;
// its raster must hold the frame's rows there.
bool ShowsTransparentPixel(const GifComposition::Frame& frame, const Rect& area);

// Composes one rectangle of the screen, frame after frame; nothing outside
// it is touched, so composing every tile of a grid composes every pixel of
// every frame once. It may also compose only some columns and rows of the
// screen, the pixels a smaller drawing of it shows.
class AreaComposer {
 public:
  // `area` is clipped to the screen. The composition must outlive this.
  AreaComposer(const GifComposition& composition, const Rect& area);
  // The same for frames handed over one at a time (Advance(frame)), on a
  // screen of `width` x `height` pixels.
  AreaComposer(int width, int height, const Rect& area);
  // The pixels at `columns` x `rows` of the screen, each list increasing and
  // on the screen; area column i stands for screen column columns[i].
  AreaComposer(const GifComposition& composition, std::vector<int> columns, std::vector<int> rows);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int FramesComposed() const { return next_; }

  // Disposes of the frame composed last (if any) as it asks, then draws the
  // next one. Returns the part of the area that may have changed, in area
  // coordinates (empty when none may have). Only while FramesComposed() is
  // below the frame count.
  Rect Advance();
  // The same with the next frame given: its raster need hold only the rows
  // of the area, and need last only for this call.
  Rect Advance(const GifComposition::Frame& frame);
  // The two parts of what the last Advance returned: the frame before
  // disposed of, and the frame drawn; each may be empty.
  const Rect& Disposed() const { return disposed_; }
  const Rect& Drawn() const { return drawn_; }

  // Row y of the area, Width() pixels.
  const ScreenPixel* Row(int y) const {
    return pixels_.data() + static_cast<std::size_t>(y) * width_;
  }

 private:
  void Draw(const GifComposition::Frame& frame, const Rect& part);
  // The frame's rectangle on the area, in area coordinates; may be empty.
  Rect PartOf(const Rect& frame_rect) const;

  // Null when frames are handed over one at a time.
  const GifComposition* composition_;
  // What disposing of the frame composed last needs: its place and method.
  Rect previous_rect_;
  Disposal previous_disposal_ = Disposal::kKeep;
  bool previous_drew_ = false;
  Rect disposed_;
  Rect drawn_;
  // The screen column and row of each area column and row; consecutive for
  // a rectangle, which draws row by row without looking them up.
  std::vector<int> columns_;
  std::vector<int> rows_;
  bool consecutive_ = true;
  bool consecutive_rows_ = true;
  int width_ = 0;
  int height_ = 0;
  int next_ = 0;
  std::vector<ScreenPixel> pixels_;
  std::vector<ScreenPixel> saved_;     // the area before a frame that restores
  std::vector<std::uint8_t> indices_;  // one row of a frame, one byte a pixel
  std::vector<int> source_columns_;    // the frame's columns the area samples
  std::vector<ScreenPixel> colors_;    // the palette of the frame being drawn
};

// Paints the `width` x `height` composed pixels at `pixels` (rows `stride`
// pixels apart) into a 32-bit raster with their top-left corner at left,
// top, `transparent` where they are transparent. The area must lie within
// the raster.
void PaintPixels(const ScreenPixel* pixels, std::size_t stride, int width, int height,
                 Color transparent, Raster& raster, int left, int top);
// The same into the 32-bit rows at `bits`, `bits_stride` bytes apart: for
// painting parts of one raster on several threads, its bits taken once
// beforehand (taking them changes the raster).
void PaintPixels(const ScreenPixel* pixels, std::size_t stride, int width, int height,
                 Color transparent, std::uint8_t* bits, std::size_t bits_stride, int left, int top);
// Makes `raster` a 32-bit raster of the pixels' size and paints them in.
void ShowPixels(const ScreenPixel* pixels, std::size_t stride, int width, int height,
                Color transparent, Raster& raster);

// Rectangle helpers; an empty rectangle has no width or no height.
bool IsEmptyRect(const Rect& rect);
Rect IntersectRects(const Rect& a, const Rect& b);
// The smallest rectangle holding both; an empty one adds nothing.
Rect UniteRects(const Rect& a, const Rect& b);

}  // namespace tilvex

#endif  // TILVEX_GIF_FRAME_COMPOSITION_H_
