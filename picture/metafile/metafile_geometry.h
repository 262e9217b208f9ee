// Points, affine transforms and curve flattening for the metafile player.
// Every curve is turned into a polygon in logical coordinates and then
// transformed, so rotated and sheared pages draw correctly.
#ifndef TILVEX_PICTURE_METAFILE_GEOMETRY_H_
#define TILVEX_PICTURE_METAFILE_GEOMETRY_H_

#include <vector>

namespace tilvex {

struct PointD {
  double x = 0;
  double y = 0;
};

struct RectD {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

// x' = a x + c y + e, y' = b x + d y + f (the layout of a Windows XFORM).
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  PointD Apply(PointD p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  // This transform followed by `next`.
  Affine Then(const Affine& next) const;
  // How much lengths grow, on average over directions.
  double LengthScale() const;
  static Affine ScaleTranslate(double sx, double sy, double tx, double ty) {
    return {sx, 0, 0, sy, tx, ty};
  }
};

using Contour = std::vector<PointD>;

// How far from the canvas origin a coordinate may lie: 2^29 pixels, far
// beyond any canvas, yet near enough that the distance between two such
// coordinates fits an int. Values from records can be anything a 32-bit
// field or a float holds; they are brought within this reach once, where
// they become canvas coordinates, and everything past that point may rely
// on it.
inline constexpr double kFarCoordinate = 1 << 29;

// `p` moved towards the origin along its own direction until it lies
// within kFarCoordinate on both axes (a line from a visible point towards
// it keeps its direction to within a fraction of a pixel on any canvas);
// a point that is not a number becomes the origin.
PointD WithinReach(PointD p);
// A length or offset kept within +-kFarCoordinate; not a number becomes 0.
double WithinReach(double v);

// Appends points of the ellipse centred at cx, cy with radii rx, ry from
// angle `start` over `sweep` radians (positive: counter-clockwise as seen on
// a page whose y grows downwards), with the end point included.
void AppendEllipseArc(Contour& out, double cx, double cy, double rx, double ry, double start,
                      double sweep, int segments);
// Appends the cubic Bezier curve from p0 (not appended) to p3.
void AppendBezier(Contour& out, PointD p0, PointD p1, PointD p2, PointD p3, int segments);

// How many straight pieces draw a curve of `device_length` pixels smoothly,
// kept within bounds so that no record can demand unbounded work.
int CurveSegments(double device_length);

// The angle of point p on the ellipse as AppendEllipseArc measures it.
double EllipseAngle(double cx, double cy, double rx, double ry, PointD p);

}  // namespace tilvex

#endif  // TILVEX_PICTURE_METAFILE_GEOMETRY_H_
