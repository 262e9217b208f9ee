// The rasteriser under the metafile player: fills polygons, draws lines,
// copies bitmaps and blends text onto a 24- or 32-bit raster, clipped to a
// rectangle, without smoothing (as the classic graphics device draws). In
// bounds mode it draws nothing and only collects the bounding box of what
// would be drawn.
//
// Every record and every operation is charged to one work budget, so a
// hostile file cannot keep the player busy for long: once the budget is
// spent, the remaining operations do nothing. A unit of work is about one
// pixel written; the budget grows with the clip's area and with the size
// of the file played (see the constructors).
#ifndef TILVEX_PICTURE_METAFILE_SURFACE_H_
#define TILVEX_PICTURE_METAFILE_SURFACE_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "picture/color.h"
#include "picture/geometry.h"
#include "picture/metafile/metafile_geometry.h"
#include "picture/raster.h"

namespace tilvex {

// How a filled area is coloured.
struct Paint {
  enum class Kind { kSolid, kHatch, kPattern };
  Kind kind = Kind::kSolid;
  Color color = kBlack;  // RGB; the lines of a hatch
  int hatch = 0;         // HS_HORIZONTAL .. HS_DIAGCROSS
  bool opaque_background = true;
  Color background = kWhite;              // between the lines of a hatch
  std::shared_ptr<const Raster> pattern;  // 32 bits, repeated from 0, 0
};

// Raster operations of bitmap copies and pattern fills that the player
// knows; others draw as kCopy.
enum class BlitOp { kCopy, kNotCopy, kAnd, kOr, kXor, kBlack, kWhite, kInvert, kKeep };

class MetafileSurface {
 public:
  // Draws onto `canvas` (24 or 32 bits) within `clip`, cut to the canvas,
  // for a file of `file_bytes`: the budget is 64 units per pixel of the
  // clip, 16 per byte of the file and 2^24 besides.
  MetafileSurface(Raster& canvas, const Rect& clip, std::size_t file_bytes);
  // Bounds mode: nothing is drawn; the budget is 2^28 units and 16 per
  // byte of the file.
  explicit MetafileSurface(std::size_t file_bytes);

  bool BoundsMode() const { return canvas_ == nullptr; }
  // The bounding box collected in bounds mode (empty when nothing was drawn).
  Rect Bounds() const;
  bool Exhausted() const { return budget_ <= 0; }

  const Rect& BaseClip() const { return base_clip_; }
  // The clip within the base clip: operations draw only inside it.
  void SetClip(const Rect& clip);
  const Rect& Clip() const { return clip_; }

  // Fills the area the contours enclose (closed implicitly), by the
  // nonzero winding rule or else the even-odd rule; pixel centres inside
  // are filled.
  void FillPolygon(const std::vector<Contour>& contours, bool winding, const Paint& paint);
  // A line one pixel wide through the points; `dashes` lists the lengths
  // of its on and off runs (empty: solid). The last point is not drawn
  // unless `closed` joins it back to the first.
  void DrawThinLine(const Contour& points, bool closed, Color color,
                    const std::vector<int>& dashes);
  // A line `width` pixels wide with round ends and joins.
  void DrawWideLine(const Contour& points, bool closed, double width, Color color);
  void FillRect(const Rect& rect, const Paint& paint, BlitOp op);
  void SetPixel(int x, int y, Color color);
  // Fills the area around x, y: while pixels have `color` (surface fill),
  // or up to pixels of `color` (border fill).
  void FloodFill(int x, int y, Color color, bool border, const Paint& paint);
  // Copies `source_rect` of a 32-bit `source` into the destination box
  // (device coordinates; right < left or bottom < top mirrors), nearest pixel.
  // With `alpha`, the fourth byte is premultiplied opacity and
  // `constant_alpha` (0..255) scales it.
  void Blit(const Raster& source, const Rect& source_rect, const RectD& dest, BlitOp op, bool alpha,
            int constant_alpha);
  // Blends an 8-bit coverage bitmap (rows of `pitch` bytes) in `color`
  // with its top-left corner at x, y.
  void DrawCoverage(const std::uint8_t* coverage, int width, int height, int pitch, int x, int y,
                    Color color);
  // Charges work that the caller does itself (such as rendering glyphs).
  void Charge(std::int64_t units) { budget_ -= units; }
  // Charges work the caller is about to do, when the budget still holds
  // it; otherwise spends the budget and returns false, and the work is not
  // to be done.
  bool Afford(std::int64_t units);

 private:
  void AddBounds(double left, double top, double right, double bottom);
  void Span(int y, int x0, int x1, const Paint& paint);

  Raster* canvas_ = nullptr;
  int bytes_per_pixel_ = 4;
  Rect base_clip_;
  Rect clip_;
  std::int64_t budget_ = 0;
  double bounds_[4] = {0, 0, 0, 0};
  bool have_bounds_ = false;
};

}  // namespace tilvex

#endif  // TILVEX_PICTURE_METAFILE_SURFACE_H_
