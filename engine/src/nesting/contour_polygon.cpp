/*
 * Turns a drawn contour of lines and arcs into a grid polygon and rejects contours that cannot
 * bound a part. contourPolygon first counts chords per segment, then samples each segment through
 * gridPoint and drops repeated points. selfMeeting then looks for crossings or retraced edges, and
 * a zero-area check follows. Failures throw NestingError, with the layer and a millimetre location
 * worded by contourNotSimple. An accepted polygon is returned wound to positive area.
 */
#include "sheetmetal/nesting/contour_polygon.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "sheetmetal/nesting/nesting_error.hpp"
#include "sheetmetal/number_text.hpp"

namespace sm::nesting {
namespace {

using geometry::GridPath;
using geometry::GridPoint;
using sheet::GeometryError;

int chordCount(const sheet::PathSegment& s, double tolerance) {
  if (!s.isArc()) return 1;
  const sheet::ArcInfo info = sheet::arcInfo(s);
  // The step is the central angle whose chord strays from the arc by exactly the tolerance: r(1 -
  // cos(step/2)) = tolerance. For example, r = 10 and tolerance 0.1 give acos(0.99) ≈ 0.1415 and a
  // step of about 0.283 rad, so a half circle needs ceil(11.1) = 12 chords. The clamp at -1 keeps
  // acos defined when the tolerance exceeds twice the radius.
  const double step = 2 * std::acos(std::max(-1.0, 1 - tolerance / info.radius));
  const double count = std::max(1.0, std::ceil(info.sweep / step));
  // A zero tolerance gives a zero step and an infinite count, which is refused here just like a
  // count above MAX_CONTOUR_POINTS.
  if (!std::isfinite(count) || count > MAX_CONTOUR_POINTS) throw NestingError(CONTOUR_TOO_COMPLEX);
  return static_cast<int>(count);
}

// sheet::along(s, t) for an arc whose arcInfo is worked out already.
sheet::Point alongArc(const sheet::PathSegment& s, const sheet::ArcInfo& info, double t) {
  // t runs 0 to 1 over the sweep, and direction gives the sign of the turn from the start angle.
  const double a = info.start + info.direction * info.sweep * t;
  return sheet::point(s.center->x + info.radius * std::cos(a), s.center->y + info.radius * std::sin(a));
}

// The point at t along s; `arc` is s's arcInfo when s is an arc.
GridPoint gridPoint(const sheet::PathSegment& s, const std::optional<sheet::ArcInfo>& arc, double t) {
  sheet::Point p;
  try {
    p = arc ? alongArc(s, *arc, t) : sheet::along(s, t);
  } catch (const GeometryError&) {
    // Geometry failures are reported as the nesting error for an out-of-range contour.
    throw NestingError(CONTOUR_OUT_OF_RANGE);
  }
  // Points are bounded before toGrid so that every grid coordinate stays within CONTOUR_LIMIT.
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > CONTOUR_LIMIT ||
      std::fabs(p.y) > CONTOUR_LIMIT)
    throw NestingError(CONTOUR_OUT_OF_RANGE);
  return {geometry::toGrid(p.x), geometry::toGrid(p.y)};
}

// Edges i and i+1 share vertex b: they retrace when c lies on a-b's line
// and turns back along it.
bool retraces(const GridPoint& a, const GridPoint& b, const GridPoint& c) {
  if (geometry::turn(a, b, c) != 0) return false;
  // The products of two grid differences are taken in 128 bits so that they cannot overflow.
  const __int128 dot =
      static_cast<__int128>(b.X - a.X) * (c.X - b.X) + static_cast<__int128>(b.Y - a.Y) * (c.Y - b.Y);
  return dot < 0;
}

sheet::Point millimetres(const GridPoint& p) { return {geometry::fromGrid(p.X), geometry::fromGrid(p.Y)}; }

// Where segments ab and cd, which meet, share a point: their crossing, or
// for collinear ones an end of one lying within the other's box.
sheet::Point meetingPoint(const GridPoint& a, const GridPoint& b, const GridPoint& c, const GridPoint& d) {
  const double ux = static_cast<double>(b.X - a.X), uy = static_cast<double>(b.Y - a.Y);
  const double vx = static_cast<double>(d.X - c.X), vy = static_cast<double>(d.Y - c.Y);
  // A zero determinant means the segments are parallel, so the crossing formula cannot be used.
  const double den = ux * vy - uy * vx;
  if (den != 0) {
    const double t = (static_cast<double>(c.X - a.X) * vy - static_cast<double>(c.Y - a.Y) * vx) / den;
    // The offset t·u is in grid units, so it is divided by NEST_SCALE just as the start point is
    // by fromGrid.
    return {geometry::fromGrid(a.X) + t * ux / NEST_SCALE, geometry::fromGrid(a.Y) + t * uy / NEST_SCALE};
  }
  const auto within = [](const GridPoint& p, const GridPoint& s, const GridPoint& e) {
    return p.X >= std::min(s.X, e.X) && p.X <= std::max(s.X, e.X) && p.Y >= std::min(s.Y, e.Y) &&
           p.Y <= std::max(s.Y, e.Y);
  };
  if (within(c, a, b)) return millimetres(c);
  if (within(d, a, b)) return millimetres(d);
  // If neither c nor d lies within ab's box, the overlap must hold a, so a is reported.
  return millimetres(a);
}

// Rounds to three decimals, so 12.34567 is written as 12.346.
std::string coordinate(double mm) { return numberText(jsRound(mm * 1000) / 1000); }

}  // namespace

std::string contourNotSimple(const std::string& layer, const sheet::Point& at, bool crosses) {
  return std::string(CONTOUR_NOT_SIMPLE) + "：图层 " + layer + " 的轮廓在 (" + coordinate(at.x) + ", " +
         coordinate(at.y) + ") mm 处" + (crosses ? "自交" : "没有围成面积");
}

bool selfIntersects(const GridPath& poly) { return selfMeeting(poly).has_value(); }

// Edges are sorted by their left end, and each edge is compared only with later edges whose x
// range starts before it ends and whose y ranges overlap. Neighbouring edges always touch at their
// shared vertex, so they only count when they fold back on each other; other pairs count when
// segmentsMeet finds any contact.
std::optional<sheet::Point> selfMeeting(const GridPath& poly) {
  const size_t n = poly.size();
  struct Edge {
    size_t i;
    ClipperLib::cInt minX, maxX, minY, maxY;
  };
  std::vector<Edge> edges;
  edges.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const GridPoint& a = poly[i];
    const GridPoint& b = poly[(i + 1) % n];
    edges.push_back({i, std::min(a.X, b.X), std::max(a.X, b.X), std::min(a.Y, b.Y), std::max(a.Y, b.Y)});
  }
  std::stable_sort(edges.begin(), edges.end(), [](const Edge& p, const Edge& q) { return p.minX < q.minX; });
  for (size_t u = 0; u < n; ++u) {
    const Edge& e = edges[u];
    // Because of the sort, once a later edge starts right of e.maxX, no edge after it can overlap
    // e in x.
    for (size_t v = u + 1; v < n && edges[v].minX <= e.maxX; ++v) {
      const Edge& f = edges[v];
      if (f.maxY < e.minY || f.minY > e.maxY) continue;
      const size_t lo = std::min(e.i, f.i), hi = std::max(e.i, f.i);
      const bool consecutive = hi == lo + 1;
      // Edge n-1 and edge 0 share vertex poly[0] even though their indices are far apart.
      const bool wrap = lo == 0 && hi == n - 1;
      const GridPoint &a = poly[e.i], &b = poly[(e.i + 1) % n], &c = poly[f.i], &d = poly[(f.i + 1) % n];
      if (consecutive) {
        // For edges lo and lo+1, the shared vertex is poly[hi].
        if (retraces(poly[lo], poly[hi], poly[(hi + 1) % n])) return millimetres(poly[hi]);
      } else if (wrap) {
        if (retraces(poly[n - 1], poly[0], poly[1 % n])) return millimetres(poly[0]);
      } else if (geometry::segmentsMeet(a, b, c, d)) {
        return meetingPoint(a, b, c, d);
      }
    }
  }
  return std::nullopt;
}

GridPath contourPolygon(const std::vector<sheet::PathSegment>& segments, double tolerance,
                        const std::string& layer) {
  std::vector<int> counts;
  counts.reserve(segments.size());
  long total = 0;
  for (const auto& s : segments) {
    counts.push_back(chordCount(s, tolerance));
    total += counts.back();
    // The total is checked while summing, so an oversized contour throws before any memory is
    // reserved.
    if (total > MAX_CONTOUR_POINTS) throw NestingError(CONTOUR_TOO_COMPLEX);
  }
  GridPath poly;
  poly.reserve(total);
  for (size_t k = 0; k < segments.size(); ++k) {
    // An arc's centre angles are worked out once for all its chords.
    const std::optional<sheet::ArcInfo> arc =
        segments[k].isArc() ? std::optional(sheet::arcInfo(segments[k])) : std::nullopt;
    for (int i = 0; i < counts[k]; ++i) {
      // t takes i/count for i below count and never reaches 1, so a segment's end point is not
      // sampled here; three chords, for example, sample t = 0, 1/3 and 2/3.
      const GridPoint p = gridPoint(segments[k], arc, static_cast<double>(i) / counts[k]);
      // Repeated grid points would make zero-length edges, so they are skipped.
      if (poly.empty() || !(poly.back() == p)) poly.push_back(p);
    }
  }
  // A closing point equal to the first point is dropped, because the path is treated as closed.
  if (poly.size() > 1 && poly.back() == poly.front()) poly.pop_back();
  // A crossing first: a figure eight's lobes cancel to no area as well.
  if (poly.size() >= 3)
    if (const auto at = selfMeeting(poly)) throw NestingError(contourNotSimple(layer, *at, true));
  if (poly.size() < 3 || geometry::gridArea(poly) == 0) {
    // The error is placed at the first polygon point; with no points it uses the first segment's
    // start, or the origin when there are no segments.
    const sheet::Point at = !poly.empty()      ? millimetres(poly.front())
                            : segments.empty() ? sheet::Point{0, 0}
                                               : segments.front().start;
    throw NestingError(contourNotSimple(layer, at, false));
  }
  // Reversing gives the positive area that the result is expected to have.
  if (geometry::gridArea(poly) < 0) std::reverse(poly.begin(), poly.end());
  return poly;
}

}  // namespace sm::nesting
