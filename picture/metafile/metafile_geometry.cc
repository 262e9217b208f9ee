/*
 * Turns curves into runs of points, composes transforms and limits coordinates. CurveSegments
 * gives the piece count that the two append functions take. AppendEllipseArc and EllipseAngle
 * share one angle convention, with y flipped, so an angle measured by the second can serve as the
 * start of the first.
 */
#include "picture/metafile/metafile_geometry.h"

#include <algorithm>
#include <cmath>

namespace tilvex {

Affine Affine::Then(const Affine& next) const {
  return {next.a * a + next.c * b,          next.b * a + next.d * b,
          next.a * c + next.c * d,          next.b * c + next.d * d,
          next.a * e + next.c * f + next.e, next.b * e + next.d * f + next.f};
}

double Affine::LengthScale() const { return std::sqrt(std::abs(a * d - b * c)); }

void AppendEllipseArc(Contour& out, double cx, double cy, double rx, double ry, double start,
                      double sweep, int segments) {
  for (int i = 0; i <= segments; ++i) {
    double t = start + sweep * i / segments;
    out.push_back({cx + rx * std::cos(t), cy - ry * std::sin(t)});
  }
}

void AppendBezier(Contour& out, PointD p0, PointD p1, PointD p2, PointD p3, int segments) {
  for (int i = 1; i <= segments; ++i) {
    double t = static_cast<double>(i) / segments;
    double u = 1 - t;
    double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
    out.push_back({w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x,
                   w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y});
  }
}

PointD WithinReach(PointD p) {
  if (std::isnan(p.x) || std::isnan(p.y)) return {};
  const double far = std::max(std::abs(p.x), std::abs(p.y));
  if (far <= kFarCoordinate) return p;
  if (std::isinf(far)) {
    // Only the direction of an infinite point is known, and only roughly.
    return {std::isinf(p.x) ? std::copysign(kFarCoordinate, p.x) : 0,
            std::isinf(p.y) ? std::copysign(kFarCoordinate, p.y) : 0};
  }
  // One factor for both axes keeps the direction: (2^30, 2^28) is halved to (2^29, 2^27). The
  // clamp takes off any excess left by rounding.
  const double scale = kFarCoordinate / far;
  return {std::clamp(p.x * scale, -kFarCoordinate, kFarCoordinate),
          std::clamp(p.y * scale, -kFarCoordinate, kFarCoordinate)};
}

double WithinReach(double v) {
  if (std::isnan(v)) return 0;
  return std::clamp(v, -kFarCoordinate, kFarCoordinate);
}

int CurveSegments(double device_length) {
  // The negated test also catches NaN, which must not reach the cast. A length of 300 pixels gives
  // 100 pieces.
  if (!(device_length > 0)) return 4;
  return static_cast<int>(std::clamp(device_length / 3, 4.0, 512.0));
}

double EllipseAngle(double cx, double cy, double rx, double ry, PointD p) {
  // A flat axis contributes zero instead of a division by zero.
  double ux = rx != 0 ? (p.x - cx) / rx : 0;
  double uy = ry != 0 ? (cy - p.y) / ry : 0;
  return std::atan2(uy, ux);
}

}  // namespace tilvex
