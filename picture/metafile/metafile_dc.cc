/*
 * Plays drawing calls on a MetafileSurface: it keeps the current device state, converts logical
 * coordinates to canvas pixels and hands fills, strokes, blits and text to the surface. The
 * transform is derived from the state, so UpdateTransform must run after the mapping it depends on
 * changes, just as ApplyClip must follow a change of the clip. Lines, curves and shapes become
 * canvas contours, which are painted at once through Fill and Stroke or, while a path is open,
 * collected by AddToPath. The path's figures are then consumed by FillPath, StrokePath,
 * StrokeAndFillPath or SelectClipPath, which close the path. Work is charged to the surface's
 * budget along the way, so that costly files stop early.
 */
#include "picture/metafile/metafile_dc.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "picture/metafile/metafile_text.h"

namespace tilvex {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// Deeper save stacks than any drawing program writes; a file that saves
// more only loses the oldest states.
constexpr std::size_t kMaxSavedStates = 4096;
// Work charged per point: converting one to the canvas, and computing one
// of a curve (sines and cosines, or the weights of a Bezier curve).
constexpr std::int64_t kWorkPerPoint = 4;
constexpr std::int64_t kWorkPerCurvePoint = 64;
// The most points one figure, or all figures of a path together, may hold
// (32 MiB): far more than any drawing needs, and few enough that a file
// made of curves cannot fill the memory.
constexpr std::size_t kMaxFigurePoints = std::size_t{1} << 21;
// Transform entries beyond this scale nothing a device can show.
constexpr double kMaxTransformEntry = 4294967296.0;

// The dash and gap lengths of the cosmetic pen styles, in pixels.
std::vector<int> DashesFor(int style) {
  // Lengths alternate between dash and gap, dash first, so every list has an even count. Styles
  // outside 1 to 4 give an empty list.
  switch (style) {
    case 1:
      return {18, 6};  // PS_DASH
    case 2:
      return {3, 3};  // PS_DOT
    case 3:
      return {9, 6, 3, 6};  // PS_DASHDOT
    case 4:
      return {9, 3, 3, 3, 3, 3};  // PS_DASHDOTDOT
    default:
      return {};
  }
}

// The pixel a canvas coordinate (within kFarCoordinate) falls in.
int PixelOf(double v) { return static_cast<int>(std::floor(WithinReach(v) + 0.5)); }

// Puts the edges in ascending order, since a transform that mirrors an axis swaps them: {10, 5, 2,
// 8} becomes {2, 5, 10, 8}.
RectD Normalized(const RectD& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
}

// A zero extent gives scale 1, which keeps infinities and NaN out of the transform.
double Ratio(double num, double den) { return den != 0 ? num / den : 1; }

}  // namespace

// Logical units in a millimetre; 0 marks a mode without a fixed physical size, which
// UpdateTransform tests for. In MM_LOENGLISH a unit is 0.01 inch, so 100 units span 25.4 mm, about
// 3.94 per mm.
double MetricUnitsPerMm(int map_mode) {
  switch (map_mode) {
    case 2:
      return 10;  // MM_LOMETRIC
    case 3:
      return 100;  // MM_HIMETRIC
    case 4:
      return 100 / 25.4;  // MM_LOENGLISH
    case 5:
      return 1000 / 25.4;  // MM_HIENGLISH
    case 6:
      return 1440 / 25.4;  // MM_TWIPS
    default:
      return 0;
  }
}

std::optional<Affine> RecordTransform(const Affine& t) {
  Affine kept;
  double* out[6] = {&kept.a, &kept.b, &kept.c, &kept.d, &kept.e, &kept.f};
  const double in[6] = {t.a, t.b, t.c, t.d, t.e, t.f};
  for (int i = 0; i < 6; ++i) {
    // One entry that is NaN or infinite rejects the whole transform. The test comes before the
    // clamp, which would turn an infinity into an ordinary large scale.
    if (!std::isfinite(in[i])) return std::nullopt;
    *out[i] = std::clamp(in[i], -kMaxTransformEntry, kMaxTransformEntry);
  }
  return kept;
}

// NaN has no place in an ordering and so cannot be clamped; it becomes 0. Infinities end at the
// nearest 32-bit limit.
double RecordCoordinate(double v) {
  if (std::isnan(v)) return 0;
  return std::clamp(v, double{INT32_MIN}, double{INT32_MAX});
}

// Only bits 16 to 23 of the raster operation are looked at. SRCCOPY, 0x00CC0020, yields 0xCC,
// which is not listed and so becomes kCopy, as does every other unlisted code.
BlitOp BlitOpFor(std::uint32_t rop) {
  switch ((rop >> 16) & 0xFF) {
    case 0x33:
      return BlitOp::kNotCopy;
    case 0x88:
      return BlitOp::kAnd;
    case 0xEE:
      return BlitOp::kOr;
    case 0x66:
      return BlitOp::kXor;
    case 0x5A:
      return BlitOp::kXor;  // PATINVERT: the pattern takes the source's place
    case 0x00:
      return BlitOp::kBlack;
    case 0xFF:
      return BlitOp::kWhite;
    case 0x55:
      return BlitOp::kInvert;
    case 0xAA:
      return BlitOp::kKeep;
    default:
      return BlitOp::kCopy;
  }
}

MetafileDc::MetafileDc(MetafileSurface& surface, const PageSetup& page)
    : surface_(surface), page_(page) {
  // Until the file sets a window of its own, the page's default window is the one mapped onto the
  // destination. It has to be in the state before UpdateTransform reads it.
  if (page_.windows_metafile) {
    state_.window_org = {page_.default_window.left, page_.default_window.top};
    state_.window_ext = {page_.default_window.right - page_.default_window.left,
                         page_.default_window.bottom - page_.default_window.top};
  }
  UpdateTransform();
}

void MetafileDc::UpdateTransform() {
  const DcState& s = state_;
  if (page_.windows_metafile) {
    // Maps the window straight onto the destination; map mode, viewport and world transform play
    // no part here. With a destination from 0 to 200, window origin 100 and extent 1000, sx is 0.2
    // and the offset -20, so x = 100 lands on 0 and x = 1100 on 200.
    double sx = Ratio(page_.dest.right - page_.dest.left, s.window_ext.x);
    double sy = Ratio(page_.dest.bottom - page_.dest.top, s.window_ext.y);
    transform_ = Affine::ScaleTranslate(sx, sy, page_.dest.left - s.window_org.x * sx,
                                        page_.dest.top - s.window_org.y * sy);
    return;
  }
  double sx = 1, sy = 1;
  if (double units = MetricUnitsPerMm(s.map_mode); units > 0) {
    sx = page_.device_pixels_per_mm_x / units;
    // Logical y grows upwards in the metric modes and device y downwards, hence the minus sign.
    sy = -page_.device_pixels_per_mm_y / units;
  } else if (s.map_mode == 7 || s.map_mode == 8) {
    sx = Ratio(s.viewport_ext.x, s.window_ext.x);
    sy = Ratio(s.viewport_ext.y, s.window_ext.y);
    if (s.map_mode == 7) {  // MM_ISOTROPIC keeps the aspect ratio
      // The smaller scale serves both axes, so the window still fits the viewport, while each axis
      // keeps its own direction: 2 and -3 become 2 and -2.
      double m = std::min(std::abs(sx), std::abs(sy));
      sx = std::copysign(m, sx);
      sy = std::copysign(m, sy);
    }
  }
  // The offsets make the window origin land exactly on the viewport origin.
  Affine page = Affine::ScaleTranslate(sx, sy, s.viewport_org.x - s.window_org.x * sx,
                                       s.viewport_org.y - s.window_org.y * sy);
  // The order matters: a logical point goes through the world transform, then the page mapping,
  // then from device to canvas.
  transform_ = s.world.Then(page).Then(page_.device_to_canvas);
}

void MetafileDc::Save() {
  // Dropping the oldest state keeps negative restore depths right, since they count from the
  // newest; positive depths then count from the oldest state still kept.
  if (saved_.size() >= kMaxSavedStates) saved_.pop_front();
  saved_.push_back(state_);
}

// A negative depth counts back from the newest state, a positive one up from the oldest, starting
// at 1. With three saved states, -1 picks index 2 and 1 picks index 0. Zero or a depth beyond the
// stack changes nothing.
void MetafileDc::Restore(int depth) {
  std::size_t index;
  if (depth < 0) {
    // Widened before the negation, because the smallest int has no positive counterpart in 32
    // bits.
    if (static_cast<std::size_t>(-static_cast<std::int64_t>(depth)) > saved_.size()) return;
    index = saved_.size() + depth;
  } else {
    if (depth == 0 || static_cast<std::size_t>(depth) > saved_.size()) return;
    index = static_cast<std::size_t>(depth) - 1;
  }
  state_ = saved_[index];
  // Removes the restored state and all states saved after it, so it must follow the copy above.
  saved_.resize(index);
  // The transform and the surface's clip are not part of the saved state; both are derived from it
  // again.
  UpdateTransform();
  ApplyClip();
}

// A state without a clip of its own falls back to the surface's base clip.
void MetafileDc::ApplyClip() { surface_.SetClip(state_.clip.value_or(surface_.BaseClip())); }

// All four corners are converted because under a rotation any of them may be the outermost. The
// clip stays an upright rectangle: the bounding box of the converted one, cut with the current
// clip.
void MetafileDc::IntersectClip(const RectD& logical) {
  PointD corners[4] = {
      ToCanvas({logical.left, logical.top}), ToCanvas({logical.right, logical.top}),
      ToCanvas({logical.left, logical.bottom}), ToCanvas({logical.right, logical.bottom})};
  double l = corners[0].x, r = l, t = corners[0].y, b = t;
  for (const PointD& p : corners) {
    l = std::min(l, p.x), r = std::max(r, p.x), t = std::min(t, p.y), b = std::max(b, p.y);
  }
  Rect current = state_.clip.value_or(surface_.BaseClip());
  Rect added{PixelOf(l), PixelOf(t), PixelOf(r), PixelOf(b)};
  state_.clip = Rect{std::max(current.left, added.left), std::max(current.top, added.top),
                     std::min(current.right, added.right), std::min(current.bottom, added.bottom)};
  ApplyClip();
}

// Replaces the clip instead of narrowing it; no rectangle removes it. The rectangle is in device
// units, so only the device to canvas step applies, not the world or page mapping.
void MetafileDc::SetDeviceClip(const std::optional<RectD>& device) {
  if (!device) {
    state_.clip.reset();
  } else {
    PointD a = WithinReach(page_.device_to_canvas.Apply({device->left, device->top}));
    PointD b = WithinReach(page_.device_to_canvas.Apply({device->right, device->bottom}));
    RectD r = Normalized({a.x, a.y, b.x, b.y});
    state_.clip = Rect{PixelOf(r.left), PixelOf(r.top), PixelOf(r.right), PixelOf(r.bottom)};
  }
  ApplyClip();
}

Contour MetafileDc::ToCanvas(const Contour& logical) {
  // Charged before the copy is made, by the number of points.
  surface_.Charge(kWorkPerPoint * static_cast<std::int64_t>(logical.size()));
  Contour out;
  out.reserve(logical.size());
  for (const PointD& p : logical) out.push_back(ToCanvas(p));
  return out;
}

int MetafileDc::ChargedSegments(double device_length) {
  int segments = CurveSegments(device_length);
  // A curve of n segments has n + 1 points, both ends included.
  surface_.Charge(kWorkPerCurvePoint * (segments + 1));
  return segments;
}

// The work is charged in any case, but only an open path counts points against the limit. A true
// result has already reserved the points, so the caller must add them.
bool MetafileDc::RoomForPoints(std::size_t points) {
  surface_.Charge(kWorkPerPoint * static_cast<std::int64_t>(points + 1));
  if (!path_open_) return true;
  // Written as a subtraction so that a huge count cannot overflow; path_points_ never exceeds the
  // limit, so the difference cannot wrap.
  if (points > kMaxFigurePoints - path_points_) return false;
  path_points_ += points;
  return true;
}

// A pattern brush whose image is missing or has no pixels falls back to a paint with just the
// brush's colour. A hatch also takes the state's background mode and colour.
Paint MetafileDc::BrushPaint(const BrushState& brush) const {
  Paint paint;
  paint.color = brush.color;
  if (brush.style == kBrushHatched) {
    paint.kind = Paint::Kind::kHatch;
    paint.hatch = brush.hatch;
    paint.opaque_background = state_.opaque_background;
    paint.background = state_.background_color;
  } else if (brush.style == kBrushPattern && brush.pattern && brush.pattern->HasPixels()) {
    paint.kind = Paint::Kind::kPattern;
    paint.pattern = brush.pattern;
  }
  return paint;
}

void MetafileDc::Fill(const std::vector<Contour>& contours) {
  if (HasBrush()) surface_.FillPolygon(contours, state_.winding, BrushPaint(state_.brush));
}

// Takes canvas points; closed must have an entry for each contour.
void MetafileDc::Stroke(const std::vector<Contour>& contours, const std::vector<bool>& closed) {
  const PenState& pen = state_.pen;
  if (pen.style == kPenNull) return;
  // A pen width of zero or less means one pixel at any scale; other widths are logical and are
  // scaled.
  double width = pen.width <= 0 ? 1 : WithinReach(pen.width * transform_.LengthScale());
  for (std::size_t i = 0; i < contours.size() && !surface_.Exhausted(); ++i) {
    if (contours[i].empty()) continue;
    // Only thin lines are dashed. A pen of width 3 at scale 0.4 is 1.2 pixels wide and takes this
    // branch; at scale 0.5 it reaches 1.5 and is drawn as a wide line.
    if (width < 1.5) {
      surface_.DrawThinLine(contours[i], closed[i], pen.color, DashesFor(pen.style));
    } else {
      surface_.DrawWideLine(contours[i], closed[i], width, pen.color);
    }
  }
}

// Figures are stored as canvas points, so later changes of the transform do not move them. path_
// and path_closed_ grow and shrink together. A figure that does not fit in the path's room is left
// out whole, so path_ may still be empty afterwards.
void MetafileDc::AddToPath(const Contour& canvas_points, bool closed) {
  // A figure that is only its starting point gives way to the next one,
  // so that moves and closes without lines add nothing.
  if (!path_.empty() && path_.back().size() == 1 && !path_closed_.back()) {
    path_.pop_back();
    path_closed_.pop_back();
    --path_points_;
  }
  if (!RoomForPoints(canvas_points.size())) return;
  path_.push_back(canvas_points);
  path_closed_.push_back(closed);
}

void MetafileDc::Shape(std::vector<Contour> canvas_contours) {
  if (path_open_) {
    for (const Contour& c : canvas_contours) AddToPath(c, true);
    return;
  }
  // The fill goes first so that the outline lies on top of it.
  Fill(canvas_contours);
  Stroke(canvas_contours, std::vector<bool>(canvas_contours.size(), true));
}

void MetafileDc::MoveTo(PointD p) {
  state_.current = p;
  if (path_open_) AddToPath({ToCanvas(p)}, false);
}

void MetafileDc::LineTo(PointD p) { PolylineTo({p}); }

// Neither uses nor moves the current position, unlike PolylineTo; in an open path the points form
// a figure of their own.
void MetafileDc::Polyline(const Contour& points) {
  if (points.empty()) return;
  Contour canvas = ToCanvas(points);
  if (path_open_) {
    AddToPath(canvas, false);
    return;
  }
  Stroke({canvas}, {false});
}

void MetafileDc::PolylineTo(const Contour& points) {
  if (points.empty()) return;
  Contour canvas = ToCanvas(points);
  // The starting point must be converted before the current position is overwritten. The position
  // itself stays in logical units.
  PointD from = ToCanvas(state_.current);
  state_.current = points.back();
  if (path_open_) {
    // With no open figure to extend, a new one starts at the current position. AddToPath may
    // refuse it for lack of room, so emptiness is tested again before back() is used.
    if (path_.empty() || path_closed_.back()) AddToPath({from}, false);
    if (path_.empty() || !RoomForPoints(canvas.size())) return;
    path_.back().insert(path_.back().end(), canvas.begin(), canvas.end());
    return;
  }
  canvas.insert(canvas.begin(), from);
  Stroke({canvas}, {false});
}

void MetafileDc::PolyBezier(const Contour& points, bool from_current) {
  if (!from_current && points.empty()) return;
  const PointD first = from_current ? state_.current : points[0];
  const std::size_t begin = from_current ? 0 : 1;
  // The pieces of each curve, by the length of its control polygon; the
  // curves that the budget and the figure's room allow are flattened.
  const double scale = transform_.LengthScale();
  std::vector<int> segments;
  // Counts the points that flat will hold: the start only when it is not the current position,
  // which PolylineTo supplies itself.
  std::size_t total = from_current ? 0 : 1;
  PointD start = first;
  // Each curve takes two control points and an end point, and starts where the previous one ended.
  // Points left over at the end are ignored: 8 points with their own start give two curves and one
  // unused point.
  for (std::size_t i = begin; i + 3 <= points.size(); i += 3) {
    double length =
        std::hypot(points[i].x - start.x, points[i].y - start.y) +
        std::hypot(points[i + 1].x - points[i].x, points[i + 1].y - points[i].y) +
        std::hypot(points[i + 2].x - points[i + 1].x, points[i + 2].y - points[i + 1].y);
    const int count = CurveSegments(length * scale);
    // The first curve that does not fit ends the loop, so what is drawn is an unbroken run from
    // the start.
    if (static_cast<std::size_t>(count) > kMaxFigurePoints - total ||
        !surface_.Afford(kWorkPerCurvePoint * count)) {
      break;
    }
    segments.push_back(count);
    total += static_cast<std::size_t>(count);
    start = points[i + 2];
  }
  Contour flat;
  flat.reserve(total);
  if (!from_current) flat.push_back(first);
  start = first;
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const std::size_t i = begin + 3 * k;
    AppendBezier(flat, start, points[i], points[i + 1], points[i + 2], segments[k]);
    start = points[i + 2];
  }
  if (from_current) {
    PolylineTo(flat);
  } else {
    Polyline(flat);
  }
}

// The contours go to Shape together, so that outside a path one fill covers them all and the fill
// rule can leave holes where they overlap.
void MetafileDc::Polygon(const std::vector<Contour>& contours) {
  std::vector<Contour> canvas;
  for (const Contour& c : contours) {
    if (!c.empty()) canvas.push_back(ToCanvas(c));
  }
  if (!canvas.empty()) Shape(std::move(canvas));
}

Contour MetafileDc::EllipseContour(const RectD& r) {
  Contour c;
  double rx = (r.right - r.left) / 2, ry = (r.bottom - r.top) / 2;
  // The circumference for the larger radius, which is at least that of the ellipse. The radii are
  // negative when the rectangle's edges are reversed, hence the absolute values.
  double length = kTwoPi * std::max(std::abs(rx), std::abs(ry)) * transform_.LengthScale();
  AppendEllipseArc(c, r.left + rx, r.top + ry, rx, ry, 0, kTwoPi, ChargedSegments(length));
  // A full turn ends on its first point again; Shape closes the contour, so the repeat is dropped.
  c.pop_back();
  return c;
}

void MetafileDc::Rectangle(const RectD& r) {
  Contour c = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
  Contour canvas = ToCanvas(c);
  bool thin = state_.pen.width * transform_.LengthScale() < 1.5;
  // Only a thin pen on an upright rectangle outside a path gets the pixel-exact outline below.
  if (path_open_ || !thin || transform_.b != 0 || transform_.c != 0) {
    Shape({canvas});
    return;
  }
  // The classic device fills the rectangle up to, not including, its right
  // and bottom edges, and a thin pen outlines the pixels just inside them.
  Fill({canvas});
  // Corners 0 and 2 are opposite, so they span the box. If it runs from 10 to 20, the outline runs
  // from 10 to 19.
  RectD box = Normalized({canvas[0].x, canvas[0].y, canvas[2].x, canvas[2].y});
  Contour outline = {{box.left, box.top},
                     {box.right - 1, box.top},
                     {box.right - 1, box.bottom - 1},
                     {box.left, box.bottom - 1}};
  Stroke({outline}, {true});
}

void MetafileDc::RoundRect(const RectD& r, double corner_w, double corner_h) {
  RectD n = Normalized(r);
  // The corner sizes are full widths and heights of an ellipse, so they are halved, and limited so
  // that opposite corners at most meet: a corner width of 30 in a box 10 wide gives a radius of 5.
  double rx = std::min(std::abs(corner_w) / 2, (n.right - n.left) / 2);
  double ry = std::min(std::abs(corner_h) / 2, (n.bottom - n.top) / 2);
  // A quarter circle is about 1.571 radii long; 1.6 rounds that up a little.
  int segments = CurveSegments(std::max(rx, ry) * transform_.LengthScale() * 1.6);
  surface_.Charge(kWorkPerCurvePoint * 4 * (segments + 1));
  const double q = std::numbers::pi / 2;
  Contour c;
  // The arcs follow each other by angle: top right, top left, bottom left, bottom right. Joining
  // the end of each to the start of the next draws the straight sides.
  AppendEllipseArc(c, n.right - rx, n.top + ry, rx, ry, 0, q, segments);
  AppendEllipseArc(c, n.left + rx, n.top + ry, rx, ry, q, q, segments);
  AppendEllipseArc(c, n.left + rx, n.bottom - ry, rx, ry, 2 * q, q, segments);
  AppendEllipseArc(c, n.right - rx, n.bottom - ry, rx, ry, 3 * q, q, segments);
  Shape({ToCanvas(c)});
}

void MetafileDc::Ellipse(const RectD& r) { Shape({ToCanvas(EllipseContour(r))}); }

void MetafileDc::Arc(ArcKind kind, const RectD& r, PointD start, PointD end, bool to_current) {
  RectD n = Normalized(r);
  double rx = (n.right - n.left) / 2, ry = (n.bottom - n.top) / 2;
  double cx = n.left + rx, cy = n.top + ry;
  double a0 = EllipseAngle(cx, cy, rx, ry, start);
  double a1 = EllipseAngle(cx, cy, rx, ry, end);
  double sweep = state_.arc_clockwise ? a0 - a1 : a1 - a0;
  // fmod keeps the sign, so a negative sweep gets a full turn added: counterclockwise from angle 3
  // to 1 gives -2, then about 4.28. Equal angles give 0 and so the whole ellipse. The clockwise
  // case is worked out as a positive sweep too and gets its sign back last.
  sweep = std::fmod(sweep, kTwoPi);
  if (sweep <= 1e-9) sweep += kTwoPi;
  if (state_.arc_clockwise) sweep = -sweep;
  Contour c;
  double length = std::abs(sweep) * std::max(rx, ry) * transform_.LengthScale();
  AppendEllipseArc(c, cx, cy, rx, ry, a0, sweep, ChargedSegments(length));
  if (kind == ArcKind::kArc) {
    // Starting from the current position draws a line to the arc's first point and leaves the
    // position at the arc's end.
    if (to_current) {
      PolylineTo(c);
    } else {
      Polyline(c);
    }
    return;
  }
  // The centre turns the closed contour into a wedge; without it the closing line is the chord.
  if (kind == ArcKind::kPie) c.push_back({cx, cy});
  Shape({ToCanvas(c)});
}

void MetafileDc::SetPixel(PointD p, Color color) {
  PointD c = ToCanvas(p);
  surface_.SetPixel(PixelOf(c.x), PixelOf(c.y), color);
}

void MetafileDc::FloodFill(PointD p, Color color, bool border) {
  if (!HasBrush()) return;
  PointD c = ToCanvas(p);
  surface_.FloodFill(PixelOf(c.x), PixelOf(c.y), color, border, BrushPaint(state_.brush));
}

// A brush passed in takes precedence over the selected one. The rectangles are painted at once
// without an outline, even while a path is open.
void MetafileDc::FillRectangles(const std::vector<RectD>& rects, const BrushState* brush) {
  const BrushState& use = brush ? *brush : state_.brush;
  if (use.style == kBrushNull) return;
  std::vector<Contour> contours;
  for (const RectD& r : rects) {
    contours.push_back(
        ToCanvas({{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}}));
  }
  // Rectangles of a region do not overlap, so the winding rule fills them all.
  surface_.FillPolygon(contours, true, BrushPaint(use));
}

void MetafileDc::PatBlt(const RectD& r, std::uint32_t rop) {
  PointD a = ToCanvas({r.left, r.top}), b = ToCanvas({r.right, r.bottom});
  RectD n = Normalized({a.x, a.y, b.x, b.y});
  Rect box{PixelOf(n.left), PixelOf(n.top), PixelOf(n.right), PixelOf(n.bottom)};
  BlitOp op = BlitOpFor(rop);
  // Without a brush only a plain copy is skipped: BLACKNESS, 0x00000042, has 0x00 in the bits that
  // count, becomes kBlack and is still carried out.
  if (op == BlitOp::kCopy && !HasBrush()) return;
  surface_.FillRect(box, BrushPaint(state_.brush), op);
}

void MetafileDc::DrawBitmap(const Raster& source, const Rect& source_rect, const RectD& dest,
                            std::uint32_t rop, bool alpha, int constant_alpha) {
  // The corners are passed on unsorted, so that a mirrored destination is still recognizable as
  // one; sorting them would lose the direction.
  PointD a = ToCanvas({dest.left, dest.top}), b = ToCanvas({dest.right, dest.bottom});
  surface_.Blit(source, source_rect, {a.x, a.y, b.x, b.y}, BlitOpFor(rop), alpha, constant_alpha);
}

void MetafileDc::Text(PointD origin, const std::u32string& text,
                      const std::vector<double>& advances, const std::optional<RectD>& rect,
                      bool opaque, bool clipped) {
  // While a path is open, text is neither drawn nor added to the path.
  if (path_open_) return;
  // Measuring costs about as much per character as filling a small glyph.
  surface_.Charge(256 * static_cast<std::int64_t>(text.size()));
  if (surface_.Exhausted()) return;
  const Affine& t = transform_;
  // The lengths of the transformed unit vectors, which stay positive when an axis is mirrored.
  const double x_scale = std::hypot(t.a, t.b);
  const double y_scale = std::hypot(t.c, t.d);
  const bool update_cp = (state_.text_align & kAlignUpdateCp) != 0;
  if (update_cp) origin = state_.current;

  TextStyle style;
  const FontState& font = state_.font;
  // A height of 0 stands for 16 pixels. The sign only tells which height is meant, the cell's if
  // positive, so the size uses the absolute value.
  style.height_pixels = font.height == 0 ? 16 : WithinReach(std::abs(font.height) * y_scale);
  style.cell_height = font.height > 0;
  style.weight = font.weight;
  style.italic = font.italic;
  style.face = font.face;
  style.pitch_and_family = font.pitch_and_family;
  TextLayout layout = MeasureText(text, style);
  for (std::size_t i = 0; i < layout.advances.size(); ++i) {
    // The record's advances are logical and need scaling; measured ones are in pixels already and
    // fill in where the record has none. An advance of 10 with 2 extra at scale 0.5 gives 6
    // pixels.
    if (i < advances.size()) layout.advances[i] = advances[i] * x_scale;
    layout.advances[i] = WithinReach(layout.advances[i] + state_.char_extra * x_scale);
  }
  const double width = layout.Width();

  PointD at = ToCanvas(origin);
  // In GDI the bits of TA_CENTER (6) include those of TA_RIGHT (2), so the centre value serves as
  // the mask and the result is compared whole. TA_BASELINE (24) and TA_BOTTOM (8) work the same
  // way below.
  const int h_align = state_.text_align & kAlignCenter;
  if (h_align == kAlignCenter) {
    at.x -= width / 2;
  } else if (h_align == kAlignRight) {
    at.x -= width;
  }
  const int v_align = state_.text_align & kAlignBaseline;
  // From here on at.y is the baseline: text aligned by its top moves down by the ascent, by its
  // bottom up by the descent.
  if (v_align == 0) {
    at.y += layout.ascent;
  } else if (v_align == kAlignBottom) {
    at.y -= layout.descent;
  }

  // The narrower clip is set on the surface alone, never in the state, and is undone after
  // drawing.
  Rect saved_clip = surface_.Clip();
  std::optional<Rect> box;
  if (rect) {
    PointD a = ToCanvas({rect->left, rect->top}), b = ToCanvas({rect->right, rect->bottom});
    RectD n = Normalized({a.x, a.y, b.x, b.y});
    box = Rect{PixelOf(n.left), PixelOf(n.top), PixelOf(n.right), PixelOf(n.bottom)};
  }
  Paint background;
  background.color = state_.background_color;
  if (box && opaque) surface_.FillRect(*box, background, BlitOp::kCopy);
  if (box && clipped) {
    surface_.SetClip(Rect{std::max(saved_clip.left, box->left), std::max(saved_clip.top, box->top),
                          std::min(saved_clip.right, box->right),
                          std::min(saved_clip.bottom, box->bottom)});
  }
  // Skipped when the opaque rectangle has been filled already. The advances may add up to a
  // negative width, hence the min and max.
  if (state_.opaque_background && !(box && opaque)) {
    surface_.FillRect(Rect{PixelOf(std::min(at.x, at.x + width)), PixelOf(at.y - layout.ascent),
                           PixelOf(std::max(at.x, at.x + width)), PixelOf(at.y + layout.descent)},
                      background, BlitOp::kCopy);
  }
  DrawText(surface_, text, style, at.x, at.y, layout.advances, state_.text_color);
  if (font.underline || font.strike_out) {
    double thickness = std::max(1.0, style.height_pixels / 14);
    Paint ink;
    ink.color = state_.text_color;
    auto rule = [&](double y) {
      surface_.FillRect(
          Rect{PixelOf(at.x), PixelOf(y), PixelOf(at.x + width), PixelOf(y + thickness)}, ink,
          BlitOp::kCopy);
    };
    if (font.underline) rule(at.y + layout.descent / 2);
    if (font.strike_out) rule(at.y - layout.ascent / 3);
  }
  surface_.SetClip(saved_clip);
  // The width is in pixels and the position in logical units: 60 pixels at scale 0.5 move it by
  // 120. A zero scale leaves it where it is.
  if (update_cp && x_scale > 0) state_.current.x += width / x_scale;
}

void MetafileDc::BeginPath() {
  path_.clear();
  path_closed_.clear();
  path_points_ = 0;
  // Must be set before AddToPath, since points are only counted while the path is open. An
  // uncounted starting point would make path_points_ wrap below zero when the next figure replaces
  // it.
  path_open_ = true;
  AddToPath({ToCanvas(state_.current)}, false);
}

void MetafileDc::AbortPath() {
  path_.clear();
  path_closed_.clear();
  path_points_ = 0;
  path_open_ = false;
}

void MetafileDc::CloseFigure() {
  // A figure of one point has nothing to close.
  if (!path_open_ || path_.empty() || path_.back().size() < 2) return;
  path_closed_.back() = true;
  // Lines that follow continue from the closed figure's first point, in a new figure. If a move
  // comes next, this single point gives way to it.
  AddToPath({path_.back().front()}, false);
}

// The figures are canvas points already, so no transform is applied; the brush and fill rule are
// the ones selected now, not those at the time of recording.
void MetafileDc::FillPath() {
  Fill(path_);
  AbortPath();
}

void MetafileDc::StrokePath() {
  Stroke(path_, path_closed_);
  AbortPath();
}

void MetafileDc::StrokeAndFillPath() {
  Fill(path_);
  Stroke(path_, path_closed_);
  AbortPath();
}

void MetafileDc::SelectClipPath() {
  // The path's bounding box stands in for the path as the clip.
  double l = 1e18, t = 1e18, r = -1e18, b = -1e18;
  for (const Contour& c : path_) {
    for (const PointD& p : c) {
      l = std::min(l, p.x), t = std::min(t, p.y), r = std::max(r, p.x), b = std::max(b, p.y);
    }
  }
  // The bounds stay inverted when the path has no points, and the clip is then left as it was.
  // Otherwise the box narrows the current clip.
  if (l <= r && t <= b) {
    Rect current = state_.clip.value_or(surface_.BaseClip());
    state_.clip = Rect{std::max(current.left, PixelOf(l)), std::max(current.top, PixelOf(t)),
                       std::min(current.right, PixelOf(r)), std::min(current.bottom, PixelOf(b))};
    ApplyClip();
  }
  AbortPath();
}

}  // namespace tilvex
