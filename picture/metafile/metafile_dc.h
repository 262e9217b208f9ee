// The drawing state a metafile's records change (the device context of the
// classic Windows graphics interface) and the drawing operations they call,
// in logical coordinates. Both the Windows metafile and the enhanced
// metafile player drive this one class.
#ifndef TILVEX_PICTURE_METAFILE_DC_H_
#define TILVEX_PICTURE_METAFILE_DC_H_

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "picture/color.h"
#include "picture/metafile/metafile_geometry.h"
#include "picture/metafile/metafile_surface.h"
#include "picture/raster.h"

namespace tilvex {

// Windows graphics constants the records use.
inline constexpr int kPenSolid = 0;
inline constexpr int kPenNull = 5;
inline constexpr int kPenInsideFrame = 6;
inline constexpr int kBrushSolid = 0;
inline constexpr int kBrushNull = 1;
inline constexpr int kBrushHatched = 2;
inline constexpr int kBrushPattern = 3;
inline constexpr int kAlignUpdateCp = 1;
inline constexpr int kAlignRight = 2;
inline constexpr int kAlignCenter = 6;
inline constexpr int kAlignBottom = 8;
inline constexpr int kAlignBaseline = 24;

struct PenState {
  int style = kPenSolid;  // low 4 bits of the pen style
  double width = 0;       // logical; 0 is one device pixel
  Color color = kBlack;
};

struct BrushState {
  int style = kBrushSolid;
  int hatch = 0;
  Color color = kWhite;
  std::shared_ptr<const Raster> pattern;  // 32 bits
};

struct FontState {
  double height = 0;  // logical; negative: character height, positive: cell height
  int escapement = 0;
  int weight = 400;
  bool italic = false;
  bool underline = false;
  bool strike_out = false;
  int charset = 0;
  int pitch_and_family = 0;
  std::string face;
};

enum class ArcKind { kArc, kChord, kPie };

// How logical coordinates reach the canvas.
struct PageSetup {
  // A Windows metafile maps its window straight onto `dest` (the window
  // starting as `default_window`); viewport records are ignored, as when
  // such a file is played into a frame. An enhanced metafile maps its
  // window onto its viewport in the units of the device it was recorded
  // on, and those onto the canvas through `device_to_canvas`.
  bool windows_metafile = false;
  RectD default_window;
  RectD dest;
  Affine device_to_canvas;
  double device_pixels_per_mm_x = 96 / 25.4;
  double device_pixels_per_mm_y = 96 / 25.4;
};

struct DcState {
  PenState pen;
  BrushState brush;
  FontState font;
  Color text_color = kBlack;
  Color background_color = kWhite;
  bool opaque_background = true;
  int text_align = 0;
  bool winding = false;
  int map_mode = 1;
  bool arc_clockwise = false;
  int char_extra = 0;
  PointD window_org, window_ext{1, 1}, viewport_org, viewport_ext{1, 1};
  Affine world;
  std::optional<Rect> clip;  // canvas pixels
  PointD current;
};

class MetafileDc {
 public:
  MetafileDc(MetafileSurface& surface, const PageSetup& page);

  DcState& State() { return state_; }
  MetafileSurface& Surface() { return surface_; }
  // Call after changing the window, viewport, map mode or world transform.
  void UpdateTransform();
  // A logical point on the canvas, within kFarCoordinate.
  PointD ToCanvas(PointD logical) const { return WithinReach(transform_.Apply(logical)); }

  void Save();
  // Restores the state saved `depth` levels up (negative, as the records
  // give it) or the one at absolute level `depth` (positive).
  void Restore(int depth);
  void ApplyClip();
  void IntersectClip(const RectD& logical);
  void SetDeviceClip(const std::optional<RectD>& device);

  void MoveTo(PointD p);
  void LineTo(PointD p);
  void Polyline(const Contour& points);
  void PolylineTo(const Contour& points);
  void PolyBezier(const Contour& points, bool from_current);
  void Polygon(const std::vector<Contour>& contours);
  void Rectangle(const RectD& r);
  void RoundRect(const RectD& r, double corner_w, double corner_h);
  void Ellipse(const RectD& r);
  void Arc(ArcKind kind, const RectD& r, PointD start, PointD end, bool to_current = false);
  void SetPixel(PointD p, Color color);
  void FloodFill(PointD p, Color color, bool border);
  // Fills rectangles given in logical units with the current brush (or
  // `brush` when given), as region records do.
  void FillRectangles(const std::vector<RectD>& rects, const BrushState* brush);
  void PatBlt(const RectD& r, std::uint32_t rop);
  void DrawBitmap(const Raster& source, const Rect& source_rect, const RectD& dest,
                  std::uint32_t rop, bool alpha = false, int constant_alpha = 255);
  // One line of text at `origin`; `advances` (logical units, may be
  // empty) place the characters. `rect` with `opaque` fills the rectangle
  // with the background colour first; with `clipped` the text is cut to it.
  void Text(PointD origin, const std::u32string& text, const std::vector<double>& advances,
            const std::optional<RectD>& rect, bool opaque, bool clipped);

  void BeginPath();
  void EndPath() { path_open_ = false; }
  void AbortPath();
  void CloseFigure();
  void FillPath();
  void StrokePath();
  void StrokeAndFillPath();
  void SelectClipPath();

 private:
  Paint BrushPaint(const BrushState& brush) const;
  bool HasBrush() const { return state_.brush.style != kBrushNull; }
  // Draws (or, inside a path bracket, records) a closed shape in canvas
  // coordinates: filled with the brush, outlined with the pen.
  void Shape(std::vector<Contour> canvas_contours);
  void Stroke(const std::vector<Contour>& contours, const std::vector<bool>& closed);
  void Fill(const std::vector<Contour>& contours);
  // Converts and charges the points.
  Contour ToCanvas(const Contour& logical);
  // Charges `points` new points of a figure; false when a path has no
  // room for them (they are then left out).
  bool RoomForPoints(std::size_t points);
  void AddToPath(const Contour& canvas_points, bool closed);
  Contour EllipseContour(const RectD& r);
  // The pieces of a curve `device_length` pixels long, charged.
  int ChargedSegments(double device_length);

  MetafileSurface& surface_;
  PageSetup page_;
  DcState state_;
  std::deque<DcState> saved_;
  Affine transform_;
  // The path bracket: figures in canvas coordinates, and their points.
  bool path_open_ = false;
  std::vector<Contour> path_;
  std::vector<bool> path_closed_;
  std::size_t path_points_ = 0;
};

// A transform of a record, or none when an entry is not a finite number.
// Entries are kept within +-2^32, far beyond any scale a drawing uses, so
// that composed transforms stay finite.
std::optional<Affine> RecordTransform(const Affine& transform);
// An extent or origin of a record after arithmetic, kept within the
// 32-bit range in which the records carry them.
double RecordCoordinate(double v);

// Units per millimetre of the fixed mapping modes (MM_LOMETRIC to
// MM_TWIPS); 0 for the others.
double MetricUnitsPerMm(int map_mode);

// The raster operation of a blit record as the surface knows it.
BlitOp BlitOpFor(std::uint32_t rop);

}  // namespace tilvex

#endif  // TILVEX_PICTURE_METAFILE_DC_H_
