#include "sheetmetal/nesting/pockets.hpp"

#include <algorithm>
#include <cmath>

namespace sm::nesting {
namespace {

using geometry::GridPath;
using geometry::GridPaths;
using geometry::GridPoint;

constexpr size_t MAX_HOLE_EDGES = 64;

struct Pt {
  double x, y;
};

// Grid values stay below 2^53 in products of two differences (a few metres
// at 1e4 per mm), so these are exact.
double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

bool insideContour(const GridPoint& p, const GridPath& c) { return ClipperLib::PointInPolygon(p, c) != 0; }

// The part of a convex polygon where cross(d, p - a) >= 0, into `out`.
void clipHalfPlane(const std::vector<Pt>& poly, Pt a, Pt d, std::vector<Pt>& out) {
  out.clear();
  const size_t n = poly.size();
  for (size_t i = 0; i < n; ++i) {
    const Pt& p = poly[i];
    const Pt& q = poly[(i + 1) % n];
    const double sp = cross(d.x, d.y, p.x - a.x, p.y - a.y);
    const double sq = cross(d.x, d.y, q.x - a.x, q.y - a.y);
    if (sp >= 0) out.push_back(p);
    if ((sp >= 0) != (sq >= 0)) {
      const double t = sp / (sp - sq);
      out.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
    }
  }
}

}  // namespace

std::vector<size_t> emptyConvexHoles(const GridPaths& polys) {
  std::vector<size_t> out;
  for (size_t i = 0; i < polys.size(); ++i) {
    if (polys[i].size() < 3) continue;
    int depth = 0;
    bool holdsAnother = false;
    for (size_t j = 0; j < polys.size(); ++j) {
      if (j == i || polys[j].empty()) continue;
      if (insideContour(polys[i][0], polys[j])) ++depth;
      if (insideContour(polys[j][0], polys[i])) holdsAnother = true;
    }
    if (depth % 2 == 1 && !holdsAnother && geometry::convex(polys[i])) out.push_back(i);
  }
  return out;
}

size_t holeCornersRead(const GridPath& hole) {
  const size_t every = (hole.size() + MAX_HOLE_EDGES - 1) / MAX_HOLE_EDGES;
  return every == 0 ? 0 : (hole.size() + every - 1) / every;
}

GridPath insideFit(const GridPath& hole, const GridPath& hull) {
  if (hole.size() < 3 || hull.empty()) return {};
  const geometry::GridBox hb = geometry::gridBox(hole);
  const geometry::GridBox mb = geometry::gridBox(hull);
  if (mb.maxX - mb.minX > hb.maxX - hb.minX || mb.maxY - mb.minY > hb.maxY - hb.minY) return {};
  // Every translation that fits lies in this box.
  const auto x0 = static_cast<double>(hb.minX - mb.minX), x1 = static_cast<double>(hb.maxX - mb.maxX);
  const auto y0 = static_cast<double>(hb.minY - mb.minY), y1 = static_cast<double>(hb.maxY - mb.maxY);
  std::vector<Pt> fit{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, spare;
  // Some of the hole's corners: the polygon they make lies inside the
  // convex hole, and a finely sampled circle needs far fewer edges.
  const bool ccw = geometry::gridArea(hole) > 0;
  const size_t n = hole.size(), every = (n + MAX_HOLE_EDGES - 1) / MAX_HOLE_EDGES;
  GridPath corners;
  for (size_t i = 0; i < n; i += every) corners.push_back(hole[ccw ? i : n - 1 - i]);
  const size_t m = corners.size(), h = hull.size();
  // The hull point furthest out across each edge; edges turn one way round,
  // so it only moves forward round the hull.
  const auto outward = [&](const Pt& d, size_t i) {
    return -cross(d.x, d.y, static_cast<double>(hull[i % h].X), static_cast<double>(hull[i % h].Y));
  };
  size_t at = 0;
  for (size_t i = 0; i < m && !fit.empty(); ++i) {
    const GridPoint& a = corners[i];
    const GridPoint& b = corners[(i + 1) % m];
    const Pt d{static_cast<double>(b.X - a.X), static_cast<double>(b.Y - a.Y)};
    if (d.x == 0 && d.y == 0) continue;
    if (i == 0) {
      for (size_t j = 1; j < h; ++j)
        if (outward(d, j) > outward(d, at)) at = j;
    } else {
      for (size_t steps = 0; steps < h && outward(d, at + 1) >= outward(d, at); ++steps) ++at;
      at %= h;
    }
    const GridPoint& worst = hull[at % h];
    clipHalfPlane(fit, {static_cast<double>(a.X - worst.X), static_cast<double>(a.Y - worst.Y)}, d, spare);
    fit.swap(spare);
  }
  if (fit.empty()) return {};
  // Rounded towards the middle, so a rounded corner stays inside.
  Pt mid{0, 0};
  for (const Pt& p : fit)
    mid = {mid.x + p.x / static_cast<double>(fit.size()), mid.y + p.y / static_cast<double>(fit.size())};
  GridPath out;
  for (const Pt& p : fit) {
    const double x = p.x < mid.x ? std::ceil(p.x) : std::floor(p.x);
    const double y = p.y < mid.y ? std::ceil(p.y) : std::floor(p.y);
    const GridPoint g{static_cast<ClipperLib::cInt>(x), static_cast<ClipperLib::cInt>(y)};
    if (out.empty() || (out.back().X != g.X || out.back().Y != g.Y)) out.push_back(g);
  }
  while (out.size() > 1 && out.front().X == out.back().X && out.front().Y == out.back().Y) out.pop_back();
  return out;
}

}  // namespace sm::nesting
