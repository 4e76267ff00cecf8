#include "sheetmetal/nesting/contour_polygon.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "sheetmetal/number_text.hpp"

namespace sm::nesting {
namespace {

using geometry::GridPath;
using geometry::GridPoint;
using sheet::GeometryError;

int chordCount(const sheet::PathSegment& s, double tolerance) {
  if (!s.isArc()) return 1;
  const sheet::ArcInfo info = sheet::arcInfo(s);
  const double step = 2 * std::acos(std::max(-1.0, 1 - tolerance / info.radius));
  const double count = std::max(1.0, std::ceil(info.sweep / step));
  if (!std::isfinite(count) || count > MAX_CONTOUR_POINTS) throw GeometryError(CONTOUR_TOO_COMPLEX);
  return static_cast<int>(count);
}

GridPoint gridPoint(const sheet::PathSegment& s, double t) {
  sheet::Point p;
  try {
    p = sheet::along(s, t);
  } catch (const GeometryError&) {
    throw GeometryError(CONTOUR_OUT_OF_RANGE);
  }
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > CONTOUR_LIMIT ||
      std::fabs(p.y) > CONTOUR_LIMIT)
    throw GeometryError(CONTOUR_OUT_OF_RANGE);
  return {geometry::toGrid(p.x), geometry::toGrid(p.y)};
}

// Edges i and i+1 share vertex b: they retrace when c lies on a-b's line
// and turns back along it.
bool retraces(const GridPoint& a, const GridPoint& b, const GridPoint& c) {
  if (geometry::turn(a, b, c) != 0) return false;
  const __int128 dot =
      static_cast<__int128>(b.X - a.X) * (c.X - b.X) + static_cast<__int128>(b.Y - a.Y) * (c.Y - b.Y);
  return dot < 0;
}

}  // namespace

bool selfIntersects(const GridPath& poly) {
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
    for (size_t v = u + 1; v < n && edges[v].minX <= e.maxX; ++v) {
      const Edge& f = edges[v];
      if (f.maxY < e.minY || f.minY > e.maxY) continue;
      const size_t lo = std::min(e.i, f.i), hi = std::max(e.i, f.i);
      const bool consecutive = hi == lo + 1;
      const bool wrap = lo == 0 && hi == n - 1;
      if (consecutive) {
        if (retraces(poly[lo], poly[hi], poly[(hi + 1) % n])) return true;
      } else if (wrap) {
        if (retraces(poly[n - 1], poly[0], poly[1 % n])) return true;
      } else if (geometry::segmentsMeet(poly[e.i], poly[(e.i + 1) % n], poly[f.i], poly[(f.i + 1) % n])) {
        return true;
      }
    }
  }
  return false;
}

GridPath contourPolygon(const std::vector<sheet::PathSegment>& segments, double tolerance) {
  std::vector<int> counts;
  counts.reserve(segments.size());
  long total = 0;
  for (const auto& s : segments) {
    counts.push_back(chordCount(s, tolerance));
    total += counts.back();
    if (total > MAX_CONTOUR_POINTS) throw GeometryError(CONTOUR_TOO_COMPLEX);
  }
  GridPath poly;
  poly.reserve(total);
  for (size_t k = 0; k < segments.size(); ++k)
    for (int i = 0; i < counts[k]; ++i) {
      const GridPoint p = gridPoint(segments[k], static_cast<double>(i) / counts[k]);
      if (poly.empty() || !(poly.back() == p)) poly.push_back(p);
    }
  if (poly.size() > 1 && poly.back() == poly.front()) poly.pop_back();
  if (poly.size() < 3 || geometry::gridArea(poly) == 0) throw GeometryError(CONTOUR_NOT_SIMPLE);
  if (selfIntersects(poly)) throw GeometryError(CONTOUR_NOT_SIMPLE);
  if (geometry::gridArea(poly) < 0) std::reverse(poly.begin(), poly.end());
  return poly;
}

}  // namespace sm::nesting
