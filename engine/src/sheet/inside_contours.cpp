// Even-odd point-in-contour test with a ray to +x. Arcs stay exact: they are
// cut where their y turns (90° and 270°) and crossed by bisection.
#include <algorithm>
#include <cmath>

#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::sheet {
namespace {

constexpr int BISECTION_STEPS = 48;

// Parameters 0, 1 and, for an arc, where its angle passes 90° or 270°: every
// piece between two of them is monotonic in y.
std::vector<double> monotonicCuts(const PathSegment& s) {
  std::vector<double> cuts{0, 1};
  if (!s.isArc()) return cuts;
  const ArcInfo info = arcInfo(s);
  for (double turn : {PI / 2, 3 * PI / 2}) {
    const double t = positiveAngle(info.direction * (turn - info.start)) / info.sweep;
    if (t > 0 && t < 1) cuts.push_back(t);
  }
  std::sort(cuts.begin(), cuts.end());
  return cuts;
}

double arcCrossingX(const PathSegment& s, double lo, double hi, Point a, double y) {
  const bool aAbove = a.y > y;
  for (int i = 0; i < BISECTION_STEPS; ++i) {
    const double mid = (lo + hi) / 2;
    if ((along(s, mid).y > y) == aAbove)
      lo = mid;
    else
      hi = mid;
  }
  return along(s, (lo + hi) / 2).x;
}

// The ends of a piece. At 0 and 1 these are the segment's own end points, not
// recomputed from the angle: a vertex shared by two segments must sit at the
// same height in both, or the half-open rule below counts it once or three
// times and a point level with it flips.
Point pieceEnd(const PathSegment& s, double t) {
  if (t == 0) return point(s.start.x, s.start.y);
  if (t == 1) return point(s.end.x, s.end.y);
  return along(s, t);
}

// Does the ray from p to +x cross this segment an odd number of times?
bool crossesOdd(const PathSegment& s, Point p) {
  const std::vector<double> cuts = monotonicCuts(s);
  bool odd = false;
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    const Point a = pieceEnd(s, cuts[i]);
    const Point b = pieceEnd(s, cuts[i + 1]);
    if ((a.y > p.y) == (b.y > p.y)) continue;
    const double x = s.isArc() ? arcCrossingX(s, cuts[i], cuts[i + 1], a, p.y)
                               : a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
    if (x > p.x) odd = !odd;
  }
  return odd;
}

}  // namespace

bool insideContour(Point p, const std::vector<PathSegment>& contour) {
  bool inside = false;
  for (const auto& s : contour)
    if (crossesOdd(s, p)) inside = !inside;
  return inside;
}

bool insideContours(Point p, const std::vector<std::vector<PathSegment>>& contours) {
  bool inside = false;
  for (const auto& contour : contours)
    if (insideContour(p, contour)) inside = !inside;
  return inside;
}

bool insideContours(Point p, const std::vector<CutPath>& contours) {
  std::vector<std::vector<PathSegment>> segs;
  segs.reserve(contours.size());
  for (const auto& c : contours) segs.push_back(c.segments);
  return insideContours(p, segs);
}

}  // namespace sm::sheet
