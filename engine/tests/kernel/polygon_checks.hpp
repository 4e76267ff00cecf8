// Checks for kernel outlines that do not trust the kernel's own formulas:
// a closed cut outline must be a simple polygon, and the points an `arcs`
// entry names must lie on its circle.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "sheetmetal/kernel/common.hpp"

namespace sm::kernel::testing {

inline double pointSegmentDistance(Pt p, Pt a, Pt b) {
  double dx = b[0] - a[0], dy = b[1] - a[1];
  double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy));
}

inline double orient(Pt a, Pt b, Pt c) {
  return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// Distance between two segments; 0 when they cross. Orientations within
// rounding of zero (collinear runs, such as a lap line drawn in several
// points) are left to the distances, whose sign noise cannot fake a crossing.
inline double segmentDistance(Pt a, Pt b, Pt c, Pt d) {
  const double t = 1e-12 * (std::hypot(b[0] - a[0], b[1] - a[1]) + std::hypot(d[0] - c[0], d[1] - c[1]));
  const double lab = std::max(std::hypot(b[0] - a[0], b[1] - a[1]), 1e-300);
  const double lcd = std::max(std::hypot(d[0] - c[0], d[1] - c[1]), 1e-300);
  double o1 = orient(a, b, c) / lab, o2 = orient(a, b, d) / lab, o3 = orient(c, d, a) / lcd,
         o4 = orient(c, d, b) / lcd;
  if (((o1 > t && o2 < -t) || (o1 < -t && o2 > t)) && ((o3 > t && o4 < -t) || (o3 < -t && o4 > t))) return 0.0;
  return std::min({pointSegmentDistance(a, c, d), pointSegmentDistance(b, c, d),
                   pointSegmentDistance(c, a, b), pointSegmentDistance(d, a, b)});
}

// A closed polygon (last point joins the first, not repeated) is simple when
// no edge is degenerate, no two neighbouring edges fold back onto each other
// and no two other edges touch or cross. The tolerance scales with the size.
inline bool isSimplePolygon(const Polyline& P) {
  const std::size_t n = P.size();
  if (n < 3) return false;
  double x0 = P[0][0], x1 = x0, y0 = P[0][1], y1 = y0;
  for (const Pt& p : P) {
    x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]);
    y0 = std::min(y0, p[1]), y1 = std::max(y1, p[1]);
  }
  const double eps = 1e-9 * std::max(1.0, std::hypot(x1 - x0, y1 - y0));
  auto at = [&](std::size_t i) { return P[i % n]; };
  for (std::size_t i = 0; i < n; ++i) {
    Pt a = at(i), b = at(i + 1), c = at(i + 2);
    if (std::hypot(b[0] - a[0], b[1] - a[1]) <= eps) return false;
    // Neighbouring edges share b; they fold back when c lies on a-b or a on b-c.
    if (pointSegmentDistance(c, a, b) <= eps || pointSegmentDistance(a, b, c) <= eps) return false;
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;  // the closing edge neighbours the first
      if (segmentDistance(at(i), at(i + 1), at(j), at(j + 1)) <= eps) return false;
    }
  }
  return true;
}

// The largest distance of any point from the circle of radius r about centre.
inline double maxDistanceFromCircle(const Polyline& points, Pt centre, double r) {
  double worst = 0;
  for (const Pt& p : points)
    worst = std::max(worst, std::abs(std::hypot(p[0] - centre[0], p[1] - centre[1]) - r));
  return worst;
}

}  // namespace sm::kernel::testing
