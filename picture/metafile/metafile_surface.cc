/*
 * Draws filled shapes, lines, bitmaps and glyph coverage onto a raster, or in bounds mode only
 * records how far they would reach. Drawing calls cut their output to clip_, which SetClip keeps
 * inside base_clip_, and colours are then written as three bytes per pixel. Work is paid for from
 * budget_: Afford asks before costly preparation, while pixel loops subtract directly and stop
 * between rows or segments once Exhausted reports true. Wide lines are built from polygons, and
 * polygons, flood fills and copied rectangles end in Span. Code that touches canvas_ must first
 * have dealt with bounds mode, which has no canvas.
 */
#include "picture/metafile/metafile_surface.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "picture/error.h"

namespace tilvex {
namespace {

// Enough for a page of a few hundred thousand drawing records; a file that
// asks for more work than this per pixel is drawn as far as the budget goes.
constexpr std::int64_t kWorkPerPixel = 64;
constexpr std::int64_t kBaseWork = std::int64_t{1} << 24;
constexpr std::int64_t kBoundsWork = std::int64_t{1} << 28;
// Every record is charged for being read (the players do it), and many
// records cost no pixels at all; the file's own size pays for those.
constexpr std::int64_t kWorkPerFileByte = 16;
constexpr std::int64_t kWorkPerEdge = 8;
// What sorting `count` items costs: a comparison and move cost a few
// pixels' worth of work.
std::int64_t SortCost(std::size_t count) {
  // The bit width stands in for the logarithm: 8 items have bit width 4 and cost 4 * 8 * 5 = 160
  // units.
  return 4 * static_cast<std::int64_t>(count) * (1 + std::bit_width(count));
}

// A pixel's position on the grid of a hatch brush (8 x 8 pixels).
bool HatchAt(int hatch, int x, int y) {
  // Masking also works for negative coordinates, as -1 & 7 is 7. The grid is tied to the canvas
  // and not to the shape, so neighbouring fills line up.
  int hx = x & 7, hy = y & 7;
  switch (hatch) {
    case 0:
      return hy == 7;  // HS_HORIZONTAL
    case 1:
      return hx == 7;  // HS_VERTICAL
    case 2:
      return hx == hy;  // HS_FDIAGONAL
    case 3:
      return hx + hy == 7;  // HS_BDIAGONAL
    case 4:
      return hx == 7 || hy == 7;  // HS_CROSS
    default:
      return hx == hy || hx + hy == 7;  // HS_DIAGCROSS
  }
}

int PositiveMod(int value, int modulus) {
  // The remainder takes the sign of the value in C++: -3 % 8 is -3, which becomes 5 here.
  int r = value % modulus;
  return r < 0 ? r + modulus : r;
}

// The first pixel whose centre lies at or right of `edge`, kept within
// [low, high] also for edges far outside the clip.
int FirstCentreFrom(double edge, int low, int high) {
  // An edge at 2.5 gives pixel 2, whose centre is exactly there; an edge at 2.6 gives 3. Using the
  // same rule for the start and the exclusive end of a span lets shapes with a common edge meet
  // without a gap or a doubled pixel.
  double v = std::ceil(edge - 0.5);
  // The negated tests send NaN to low and leave only values strictly inside the range for the
  // cast.
  if (!(v > low)) return low;
  if (!(v < high)) return high;
  return static_cast<int>(v);
}

// The source pixel, 0 to size - 1, at fraction `t` of a stretched copy;
// fractions far outside 0..1 (a destination a sliver wide) are cut first.
int SourceIndex(double t, int size) {
  // At t = 1 the floor gives size, one past the end, which the clamp turns into the last pixel.
  return static_cast<int>(std::clamp(std::floor(t * size), 0.0, size - 1.0));
}

// A polygon side stored with its upper end first, so y0 < y1. The field dir keeps the original
// direction, 1 for downwards and -1 for upwards, for the winding rule.
struct Edge {
  double x0, y0, x1, y1;
  int dir;
};

// Bytes are stored blue, green, red. The fourth byte of a 32-bit pixel is left as it was.
void WritePixel(std::uint8_t* p, Color c) {
  p[0] = BlueOf(c);
  p[1] = GreenOf(c);
  p[2] = RedOf(c);
}

}  // namespace

MetafileSurface::MetafileSurface(Raster& canvas, const Rect& clip, std::size_t file_bytes)
    : canvas_(&canvas) {
  int bpp = canvas.BitsPerPixel();
  if (bpp != 24 && bpp != 32) {
    Fail(Fault::kCannotDrawOnto, {.code = bpp});
  }
  bytes_per_pixel_ = bpp / 8;
  base_clip_ = Rect{std::max(clip.left, 0), std::max(clip.top, 0),
                    std::min(clip.right, canvas.Width()), std::min(clip.bottom, canvas.Height())};
  if (base_clip_.Width() <= 0 || base_clip_.Height() <= 0 || !canvas.HasPixels()) {
    // An empty clip makes the drawing calls return before they ask for a row, so a canvas without
    // pixels is not touched.
    base_clip_ = Rect{};
  }
  clip_ = base_clip_;
  // The 64-bit constant comes first, so the whole product is computed in 64 bits. A clip of 1000 x
  // 1000 pixels gives 64,000,000 units plus 2^24 and 16 for each byte of the file.
  budget_ = kWorkPerPixel * base_clip_.Width() * base_clip_.Height() + kBaseWork +
            kWorkPerFileByte * static_cast<std::int64_t>(file_bytes);
}

MetafileSurface::MetafileSurface(std::size_t file_bytes) {
  constexpr int kFar = static_cast<int>(kFarCoordinate);
  // The clip spans the whole reach of coordinates, so clipping does not shorten what is measured.
  // Its width of 2^30 still fits an int.
  base_clip_ = Rect{-kFar, -kFar, kFar, kFar};
  clip_ = base_clip_;
  budget_ = kBoundsWork + kWorkPerFileByte * static_cast<std::int64_t>(file_bytes);
}

bool MetafileSurface::Afford(std::int64_t units) {
  if (units > budget_) {
    // A refused request empties the budget, so smaller requests that follow are refused as well
    // and drawing ends there, instead of going on with gaps. Direct subtractions elsewhere may
    // take the budget below zero, with the same effect.
    budget_ = 0;
    return false;
  }
  budget_ -= units;
  return true;
}

Rect MetafileSurface::Bounds() const {
  if (!have_bounds_) return Rect{};
  // Rounding outwards keeps partly covered pixels inside the box.
  return Rect{static_cast<int>(std::floor(bounds_[0])), static_cast<int>(std::floor(bounds_[1])),
              static_cast<int>(std::ceil(bounds_[2])), static_cast<int>(std::ceil(bounds_[3]))};
}

void MetafileSurface::AddBounds(double left, double top, double right, double bottom) {
  // Limiting the values here keeps the int conversions in Bounds within range. Callers pass
  // ordered sides; nothing here swaps them.
  left = WithinReach(left);
  right = WithinReach(right);
  top = WithinReach(top);
  bottom = WithinReach(bottom);
  if (!have_bounds_) {
    bounds_[0] = left, bounds_[1] = top, bounds_[2] = right, bounds_[3] = bottom;
    have_bounds_ = true;
    return;
  }
  bounds_[0] = std::min(bounds_[0], left);
  bounds_[1] = std::min(bounds_[1], top);
  bounds_[2] = std::max(bounds_[2], right);
  bounds_[3] = std::max(bounds_[3], bottom);
}

void MetafileSurface::SetClip(const Rect& clip) {
  // Intersecting with base_clip_ and not with the current clip lets a later call widen the clip
  // again, though not past the canvas area.
  clip_ = Rect{std::max(clip.left, base_clip_.left), std::max(clip.top, base_clip_.top),
               std::min(clip.right, base_clip_.right), std::min(clip.bottom, base_clip_.bottom)};
  // A clip outside the base area would have negative sides. With a base of 0 to 100, asking for
  // 200 to 300 gives left 200 and right 100, which is collapsed to the empty range 200 to 200.
  if (clip_.Width() < 0 || clip_.Height() < 0)
    clip_ = Rect{clip_.left, clip_.top, clip_.left, clip_.top};
}

// Fills the pixels from x0 up to but not including x1. The caller must have cut y, x0 and x1 to
// the clip, as the row pointer is used without a check.
void MetafileSurface::Span(int y, int x0, int x1, const Paint& paint) {
  if (x0 >= x1) return;
  // The charge is made without asking, so a row once begun is finished; callers look at Exhausted
  // between rows.
  budget_ -= x1 - x0;
  if (BoundsMode()) {
    AddBounds(x0, y, x1, y + 1);
    return;
  }
  std::uint8_t* p = canvas_->MutableRow(y) + static_cast<std::size_t>(x0) * bytes_per_pixel_;
  switch (paint.kind) {
    case Paint::Kind::kSolid:
      for (int x = x0; x < x1; ++x, p += bytes_per_pixel_) WritePixel(p, paint.color);
      break;
    case Paint::Kind::kHatch:
      for (int x = x0; x < x1; ++x, p += bytes_per_pixel_) {
        if (HatchAt(paint.hatch, x, y)) {
          WritePixel(p, paint.color);
        } else if (paint.opaque_background) {
          WritePixel(p, paint.background);
        }
      }
      break;
    case Paint::Kind::kPattern: {
      const Raster& pattern = *paint.pattern;
      // The pattern repeats from the canvas origin. It must have 32 bits per pixel, since source
      // pixels are stepped four bytes at a time.
      const std::uint8_t* row = pattern.Row(PositiveMod(y, pattern.Height()));
      for (int x = x0; x < x1; ++x, p += bytes_per_pixel_) {
        const std::uint8_t* s = row + 4 * PositiveMod(x, pattern.Width());
        p[0] = s[0], p[1] = s[1], p[2] = s[2];
      }
      break;
    }
  }
}

// Fills by rows: sides become edges sorted by their upper end, and each row collects the edges
// that cross its centre line, sorts the crossings and fills between them. All contours are taken
// together, so an inner contour can cut a hole.
void MetafileSurface::FillPolygon(const std::vector<Contour>& contours, bool winding,
                                  const Paint& paint) {
  std::vector<Edge> edges;
  double top = std::numeric_limits<double>::infinity();
  double bottom = -top, left = top, right = -top;
  for (const Contour& contour : contours) {
    for (std::size_t i = 0; i < contour.size(); ++i) {
      PointD a = contour[i];
      // The index wraps, so a contour is closed whether or not its last point repeats the first.
      PointD b = contour[(i + 1) % contour.size()];
      // One infinite or NaN coordinate drops the whole polygon before anything has been drawn.
      if (!std::isfinite(a.x) || !std::isfinite(a.y)) return;
      left = std::min(left, a.x), right = std::max(right, a.x);
      top = std::min(top, a.y), bottom = std::max(bottom, a.y);
      // A horizontal side bounds no row by itself and would divide by zero when a crossing is
      // computed. Its points have already been counted in the extent.
      if (a.y == b.y) continue;
      if (a.y < b.y) {
        edges.push_back({a.x, a.y, b.x, b.y, 1});
      } else {
        edges.push_back({b.x, b.y, a.x, a.y, -1});
      }
    }
  }
  // Setting the edges up and sorting them costs more than stepping along them.
  if (edges.empty() ||
      !Afford(kWorkPerEdge * static_cast<std::int64_t>(edges.size()) + SortCost(edges.size()))) {
    return;
  }
  if (BoundsMode()) {
    AddBounds(left, top, right, bottom);
    return;
  }
  // Skipping shapes outside the clip here avoids the sort, though the edges have been paid for.
  if (right < clip_.left || left > clip_.right || bottom < clip_.top || top > clip_.bottom) return;
  const int first_row = FirstCentreFrom(top, clip_.top, clip_.bottom);
  const int end_row = FirstCentreFrom(bottom, clip_.top, clip_.bottom);
  std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.y0 < r.y0; });
  // The list points into edges, so that vector must not change from here on.
  std::vector<const Edge*> active;
  std::vector<std::pair<double, int>> crossings;
  std::size_t next = 0;
  for (int y = first_row; y < end_row && !Exhausted(); ++y) {
    const double centre = y + 0.5;
    while (next < edges.size() && edges[next].y0 <= centre) active.push_back(&edges[next++]);
    // An edge counts from y0 up to but not including y1. Where two sides of an outline meet at y =
    // 4.5, the upper one is dropped at that row and the lower one is used, so the corner gives one
    // crossing and not two.
    std::erase_if(active, [centre](const Edge* e) { return e->y1 <= centre; });
    crossings.clear();
    for (const Edge* e : active) {
      if (e->y0 > centre) continue;
      double t = (centre - e->y0) / (e->y1 - e->y0);
      crossings.emplace_back(e->x0 + t * (e->x1 - e->x0), e->dir);
    }
    // Each row sorts its crossings; the spans between them are charged as
    // they are filled.
    if (!Afford(static_cast<std::int64_t>(active.size()) + SortCost(crossings.size()) + 1)) break;
    std::sort(crossings.begin(), crossings.end());
    int inside = 0;
    for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
      // With crossings at 2, 4, 6 and 8 and directions 1, 1, -1, -1, winding counts 1, 2, 1 and
      // fills from 2 to 8. The alternate rule goes 1, 0, 1 and leaves 4 to 6 empty.
      inside = winding ? inside + crossings[i].second : inside ^ 1;
      if (inside == 0) continue;
      Span(y, FirstCentreFrom(crossings[i].first, clip_.left, clip_.right),
           FirstCentreFrom(crossings[i + 1].first, clip_.left, clip_.right), paint);
    }
  }
}

// Draws a line one pixel wide by stepping along the longer axis of each segment. The dash phase
// runs on across segments and across their clipped parts, so a pattern does not restart at corners
// or shift with the clip.
void MetafileSurface::DrawThinLine(const Contour& points, bool closed, Color color,
                                   const std::vector<int>& dashes) {
  if (points.empty()) return;
  const std::size_t count = closed ? points.size() : points.size() - 1;
  // Segments outside the clip cost their test; those inside, their pixels.
  if (!Afford(static_cast<std::int64_t>(count))) return;
  // A total of zero, as with an empty list, means a solid line.
  int dash_total = 0;
  for (int d : dashes) dash_total += d;
  std::int64_t phase = 0;
  // The margin of two pixels keeps the rounding of cut ends away from the visible area; SetPixel
  // makes the exact test.
  const double lo_x = clip_.left - 2.0, hi_x = clip_.right + 2.0;
  const double lo_y = clip_.top - 2.0, hi_y = clip_.bottom + 2.0;
  for (std::size_t i = 0; i < count && !Exhausted(); ++i) {
    PointD a = points[i];
    PointD b = points[(i + 1) % points.size()];
    // A bad point ends the line, but the segments before it stay drawn.
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) {
      return;
    }
    if (BoundsMode()) {
      // The pixels the line's ends fall in, as drawing rounds them.
      AddBounds(std::floor(std::min(a.x, b.x) + 0.5), std::floor(std::min(a.y, b.y) + 0.5),
                std::floor(std::max(a.x, b.x) + 0.5) + 1, std::floor(std::max(a.y, b.y) + 0.5) + 1);
      continue;
    }
    // Cut the segment to the clip (Liang-Barsky), keeping where along it
    // the visible part starts so that dashes stay in step.
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - lo_x, hi_x - a.x, a.y - lo_y, hi_y - a.y};
    bool visible = true;
    // The four sides are tested in turn. A negative p means the line enters across that side and
    // raises t0; a positive one means it leaves and lowers t1. From x = -12 with dx = 20 and lo_x
    // = -2, r is -10 / -20 = 0.5, so the visible part starts at x = -2.
    for (int k = 0; k < 4 && visible; ++k) {
      if (p[k] == 0) {
        // The segment runs parallel to this side, so it is either wholly within it or wholly
        // beyond it.
        visible = q[k] >= 0;
      } else {
        double r = q[k] / p[k];
        if (p[k] < 0)
          t0 = std::max(t0, r);
        else
          t1 = std::min(t1, r);
        visible = t0 <= t1;
      }
    }
    // Length is measured along the longer axis because the loop below moves one pixel along it per
    // step; dash lengths are therefore counted in steps.
    const double length = std::max(std::abs(dx), std::abs(dy));
    if (!visible) {
      phase += static_cast<std::int64_t>(length);
      continue;
    }
    const int x0 = static_cast<int>(std::floor(a.x + t0 * dx + 0.5));
    const int y0 = static_cast<int>(std::floor(a.y + t0 * dy + 0.5));
    const int x1 = static_cast<int>(std::floor(a.x + t1 * dx + 0.5));
    const int y1 = static_cast<int>(std::floor(a.y + t1 * dy + 0.5));
    phase += static_cast<std::int64_t>(t0 * length);
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    budget_ -= steps + 1;
    // The last pixel is left out, so a joint is drawn once, by the segment that starts there. A
    // segment that rounds to a single pixel draws nothing and does not reach the division by
    // steps.
    for (int s = 0; s < steps; ++s, ++phase) {
      if (dash_total > 0) {
        // Even entries are drawn and odd ones are gaps. With dashes 6 and 2, phase 15 leaves 7;
        // taking off 6 gives 1 in the second entry, so the pixel is skipped.
        int at = static_cast<int>(phase % dash_total);
        std::size_t run = 0;
        while (at >= dashes[run]) at -= dashes[run++];
        if (run % 2 == 1) continue;
      }
      int x = x0 + static_cast<int>(std::lround(static_cast<double>(s) * (x1 - x0) / steps));
      int y = y0 + static_cast<int>(std::lround(static_cast<double>(s) * (y1 - y0) / steps));
      SetPixel(x, y, color);
    }
    phase += static_cast<std::int64_t>((1 - t1) * length);
  }
}

// Builds the line from a filled disc at every point and a rectangle along every segment, which
// gives round joins and ends. The pieces overlap, which does no harm as they are painted in one
// solid colour.
void MetafileSurface::DrawWideLine(const Contour& points, bool closed, double width, Color color) {
  Paint paint;
  paint.color = color;
  const double r = width / 2;
  const int disc_segments = CurveSegments(2 * std::numbers::pi * r);
  std::vector<Contour> shape(1);
  // Pieces wholly outside the clip are not built at all.
  auto outside = [&](double l, double t, double r2, double b) {
    // Even a rejected piece costs one unit, so a long line outside the clip still uses up budget.
    --budget_;
    return r2 + r < clip_.left || l - r > clip_.right || b + r < clip_.top || t - r > clip_.bottom;
  };
  auto disc = [&](PointD c) {
    if (!BoundsMode() && outside(c.x, c.y, c.x, c.y)) return;
    shape[0].clear();
    AppendEllipseArc(shape[0], c.x, c.y, r, r, 0, 2 * std::numbers::pi, disc_segments);
    FillPolygon(shape, true, paint);
  };
  const std::size_t count = closed ? points.size() : points.size() - 1;
  for (std::size_t i = 0; i < points.size() && !Exhausted(); ++i) disc(points[i]);
  for (std::size_t i = 0; i < count && !Exhausted(); ++i) {
    PointD a = points[i];
    PointD b = points[(i + 1) % points.size()];
    double len = std::hypot(b.x - a.x, b.y - a.y);
    // A segment without length has no direction to build a rectangle from, and the disc already
    // covers it.
    if (!(len > 0)) continue;
    if (!BoundsMode() &&
        outside(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y))) {
      continue;
    }
    // This is the segment's normal scaled to half the width. From (0, 0) to (10, 0) with width 4
    // it is (0, 2), so the rectangle runs from y = -2 to y = 2.
    double nx = -(b.y - a.y) / len * r, ny = (b.x - a.x) / len * r;
    shape[0] = {
        {a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
    FillPolygon(shape, true, paint);
  }
}

void MetafileSurface::FillRect(const Rect& rect, const Paint& paint, BlitOp op) {
  const int left = std::max(rect.left, clip_.left), right = std::min(rect.right, clip_.right);
  const int top = std::max(rect.top, clip_.top), bottom = std::min(rect.bottom, clip_.bottom);
  if (left >= right || top >= bottom || op == BlitOp::kKeep) return;
  for (int y = top; y < bottom && !Exhausted(); ++y) {
    // Bounds mode takes this path for the other operations too, since Span does the measuring.
    if (op == BlitOp::kCopy || BoundsMode()) {
      Span(y, left, right, paint);
      continue;
    }
    // The remaining operations use only paint.color; hatches and patterns are drawn through Span
    // alone.
    budget_ -= right - left;
    std::uint8_t* p = canvas_->MutableRow(y) + static_cast<std::size_t>(left) * bytes_per_pixel_;
    for (int x = left; x < right; ++x, p += bytes_per_pixel_) {
      switch (op) {
        case BlitOp::kBlack:
          WritePixel(p, kBlack);
          break;
        case BlitOp::kWhite:
          WritePixel(p, kWhite);
          break;
        case BlitOp::kInvert:
          p[0] = ~p[0], p[1] = ~p[1], p[2] = ~p[2];
          break;
        case BlitOp::kXor:
          p[0] ^= BlueOf(paint.color), p[1] ^= GreenOf(paint.color), p[2] ^= RedOf(paint.color);
          break;
        default:
          WritePixel(p, paint.color);
          break;
      }
    }
  }
}

// Nothing is charged here, so a caller that loops must pay itself, as DrawThinLine does.
void MetafileSurface::SetPixel(int x, int y, Color color) {
  if (x < clip_.left || x >= clip_.right || y < clip_.top || y >= clip_.bottom) return;
  if (BoundsMode()) {
    AddBounds(x, y, x + 1, y + 1);
    return;
  }
  WritePixel(canvas_->MutableRow(y) + static_cast<std::size_t>(x) * bytes_per_pixel_, color);
}

// Finds the connected area around the start point, going up, down and sideways but not diagonally,
// and then paints it. In bounds mode it adds nothing, as there are no pixels to compare.
void MetafileSurface::FloodFill(int x, int y, Color color, bool border, const Paint& paint) {
  if (BoundsMode() || x < clip_.left || x >= clip_.right || y < clip_.top || y >= clip_.bottom) {
    return;
  }
  const int width = clip_.Width();
  const std::uint8_t want[3] = {BlueOf(color), GreenOf(color), RedOf(color)};
  auto fillable = [&](int px, int py) {
    const std::uint8_t* p = canvas_->Row(py) + static_cast<std::size_t>(px) * bytes_per_pixel_;
    bool same = p[0] == want[0] && p[1] == want[1] && p[2] == want[2];
    // With border set, the area spreads until it meets the colour; otherwise it covers only pixels
    // of that colour.
    return border ? !same : same;
  };
  // Every pixel of the clip may be looked at a few times before any is filled.
  const std::size_t area = static_cast<std::size_t>(width) * clip_.Height();
  // The budget is asked before the map of seen pixels is allocated, so a refused fill costs no
  // memory.
  if (!Afford(4 * static_cast<std::int64_t>(area))) return;
  std::vector<std::uint8_t> seen(area);
  auto seen_at = [&](int px, int py) -> std::uint8_t& {
    return seen[static_cast<std::size_t>(py - clip_.top) * width + (px - clip_.left)];
  };
  struct SpanRec {
    int y, x0, x1;
  };
  // Spans are collected and painted only after the search, because painting changes the colours
  // that fillable compares.
  std::vector<SpanRec> spans;
  std::vector<std::pair<int, int>> stack;
  if (fillable(x, y)) stack.emplace_back(x, y);
  while (!stack.empty()) {
    auto [sx, sy] = stack.back();
    stack.pop_back();
    // A run may have been filled from another seed while this one was waiting.
    if (seen_at(sx, sy)) continue;
    int x0 = sx, x1 = sx + 1;
    while (x0 > clip_.left && !seen_at(x0 - 1, sy) && fillable(x0 - 1, sy)) --x0;
    while (x1 < clip_.right && !seen_at(x1, sy) && fillable(x1, sy)) ++x1;
    for (int px = x0; px < x1; ++px) seen_at(px, sy) = 1;
    spans.push_back({sy, x0, x1});
    for (int ny : {sy - 1, sy + 1}) {
      if (ny < clip_.top || ny >= clip_.bottom) continue;
      for (int px = x0; px < x1; ++px) {
        // Only the first pixel of each open run is pushed. Below a span from 3 to 10 with open
        // pixels 3, 4, 5, 8 and 9, the seeds are 3 and 8. The test for x0 comes first, so the
        // pixel to its left, which may lie outside the clip, is not read.
        if (!seen_at(px, ny) && fillable(px, ny) &&
            (px == x0 || seen_at(px - 1, ny) || !fillable(px - 1, ny))) {
          stack.emplace_back(px, ny);
        }
      }
    }
  }
  for (const SpanRec& s : spans) Span(s.y, s.x0, s.x1, paint);
}

// Stretches a 32-bit source rectangle into dest by taking the nearest source pixel for each
// destination centre. With alpha set, op is ignored and the pixels are blended.
void MetafileSurface::Blit(const Raster& source, const Rect& source_rect, const RectD& dest,
                           BlitOp op, bool alpha, int constant_alpha) {
  const double dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  const int sw = source_rect.Width(), sh = source_rect.Height();
  if (!(dw != 0) || !(dh != 0) || sw <= 0 || sh <= 0 || !source.HasPixels() || !std::isfinite(dw) ||
      !std::isfinite(dh)) {
    return;
  }
  // The sides are ordered for the loops only. The signed dw and dh are kept, and dividing by them
  // mirrors the picture.
  const int left = FirstCentreFrom(std::min(dest.left, dest.right), clip_.left, clip_.right);
  const int right = FirstCentreFrom(std::max(dest.left, dest.right), clip_.left, clip_.right);
  const int top = FirstCentreFrom(std::min(dest.top, dest.bottom), clip_.top, clip_.bottom);
  const int bottom = FirstCentreFrom(std::max(dest.top, dest.bottom), clip_.top, clip_.bottom);
  if (left >= right || top >= bottom) return;
  if (BoundsMode()) {
    AddBounds(left, top, right, bottom);
    return;
  }
  // The source column of every destination column, -1 outside the source.
  if (!Afford(right - left)) return;
  // The mapping of columns is the same for every row, so it is computed once.
  std::vector<int> columns(static_cast<std::size_t>(right - left));
  for (int x = left; x < right; ++x) {
    // For a mirrored copy from 10 to 0, pixel 0 has t = (0.5 - 10) / -10 = 0.95, which in a source
    // 4 wide is its last column.
    double t = (x + 0.5 - dest.left) / dw;
    int sx = source_rect.left + SourceIndex(t, sw);
    columns[x - left] = sx >= 0 && sx < source.Width() ? sx : -1;
  }
  const unsigned ca = static_cast<unsigned>(std::clamp(constant_alpha, 0, 255));
  for (int y = top; y < bottom && !Exhausted(); ++y) {
    budget_ -= right - left;
    double t = (y + 0.5 - dest.top) / dh;
    int sy = source_rect.top + SourceIndex(t, sh);
    // Rows and columns of the source rectangle that lie outside the bitmap leave the canvas as it
    // is.
    if (sy < 0 || sy >= source.Height()) continue;
    const std::uint8_t* row = source.Row(sy);
    std::uint8_t* p = canvas_->MutableRow(y) + static_cast<std::size_t>(left) * bytes_per_pixel_;
    for (int i = 0; i < right - left; ++i, p += bytes_per_pixel_) {
      if (columns[i] < 0) continue;
      const std::uint8_t* s = row + 4 * columns[i];
      if (alpha) {
        unsigned a = s[3] * ca / 255;
        for (int c = 0; c < 3; ++c) {
          // The source colour is not multiplied by its own opacity, so it is taken to be
          // premultiplied. With s = 100, opacity 128, full constant alpha and p = 200, the result
          // is 100 + 99 = 199. The cap catches colours greater than their opacity.
          unsigned v = s[c] * ca / 255 + p[c] * (255 - a) / 255;
          p[c] = static_cast<std::uint8_t>(std::min(v, 255u));
        }
        continue;
      }
      for (int c = 0; c < 3; ++c) {
        switch (op) {
          case BlitOp::kNotCopy:
            p[c] = static_cast<std::uint8_t>(~s[c]);
            break;
          case BlitOp::kAnd:
            p[c] &= s[c];
            break;
          case BlitOp::kOr:
            p[c] |= s[c];
            break;
          case BlitOp::kXor:
            p[c] ^= s[c];
            break;
          case BlitOp::kBlack:
            p[c] = 0;
            break;
          case BlitOp::kWhite:
            p[c] = 255;
            break;
          case BlitOp::kInvert:
            p[c] = static_cast<std::uint8_t>(~p[c]);
            break;
          case BlitOp::kKeep:
            break;
          default:
            p[c] = s[c];
            break;
        }
      }
    }
  }
}

// Blends one colour through a mask of 8-bit coverage whose top left pixel lies at x, y. In bounds
// mode the whole clipped box counts, blank pixels included.
void MetafileSurface::DrawCoverage(const std::uint8_t* coverage, int width, int height, int pitch,
                                   int x, int y, Color color) {
  const int left = std::max(x, clip_.left), right = std::min(x + width, clip_.right);
  const int top = std::max(y, clip_.top), bottom = std::min(y + height, clip_.bottom);
  if (left >= right || top >= bottom) return;
  if (BoundsMode()) {
    AddBounds(left, top, right, bottom);
    return;
  }
  const std::uint8_t rgb[3] = {BlueOf(color), GreenOf(color), RedOf(color)};
  for (int py = top; py < bottom; ++py) {
    budget_ -= right - left;
    // The mask pointer skips what the clip cut off: with x = -3 and a clip starting at 0, reading
    // begins at mask column 3.
    const std::uint8_t* cov = coverage + static_cast<std::ptrdiff_t>(py - y) * pitch + (left - x);
    std::uint8_t* p = canvas_->MutableRow(py) + static_cast<std::size_t>(left) * bytes_per_pixel_;
    for (int px = left; px < right; ++px, ++cov, p += bytes_per_pixel_) {
      unsigned a = *cov;
      if (a == 0) continue;
      for (int c = 0; c < 3; ++c) {
        // Adding 127 rounds to nearest. Full coverage gives exactly the colour, and coverage 128
        // of 255 over 0 gives (32640 + 127) / 255 = 128.
        p[c] = static_cast<std::uint8_t>((rgb[c] * a + p[c] * (255 - a) + 127) / 255);
      }
    }
  }
}

}  // namespace tilvex
