// Boundaries that never meet split the plane cleanly: each contour of one set
// lies wholly inside or wholly outside the other's region, so one vertex per
// contour tells. Coordinates reach 10^11 grid cells, so products are taken in
// 128 bits and every answer is exact.
#include "sheetmetal/geometry/contour_contact.hpp"

#include <algorithm>

namespace sm::geometry {
namespace {

using Wide = __int128;

struct Edge {
  GridPoint a, b;
  ClipperLib::cInt minX, maxX, minY, maxY;
};

int orientation(const GridPoint& a, const GridPoint& b, const GridPoint& c) {
  const Wide cross = static_cast<Wide>(b.X - a.X) * (c.Y - a.Y) - static_cast<Wide>(b.Y - a.Y) * (c.X - a.X);
  return cross > 0 ? 1 : cross < 0 ? -1 : 0;
}

// c, collinear with the edge, lies within its box.
bool withinBox(const Edge& e, const GridPoint& c) {
  return e.minX <= c.X && c.X <= e.maxX && e.minY <= c.Y && c.Y <= e.maxY;
}

bool edgesMeet(const Edge& p, const Edge& q) {
  if (p.maxY < q.minY || q.maxY < p.minY) return false;
  const int d1 = orientation(q.a, q.b, p.a), d2 = orientation(q.a, q.b, p.b);
  const int d3 = orientation(p.a, p.b, q.a), d4 = orientation(p.a, p.b, q.b);
  if (d1 * d2 < 0 && d3 * d4 < 0) return true;
  return (d1 == 0 && withinBox(q, p.a)) || (d2 == 0 && withinBox(q, p.b)) || (d3 == 0 && withinBox(p, q.a)) ||
         (d4 == 0 && withinBox(p, q.b));
}

// The edges (closing ones included) whose boxes reach into `box`, by left end.
std::vector<Edge> edgesNear(const GridPaths& polys, const GridBox& box) {
  std::vector<Edge> out;
  for (const auto& poly : polys)
    for (size_t i = 0; i < poly.size(); ++i) {
      const GridPoint& a = poly[i];
      const GridPoint& b = poly[(i + 1) % poly.size()];
      const Edge e{a, b, std::min(a.X, b.X), std::max(a.X, b.X), std::min(a.Y, b.Y), std::max(a.Y, b.Y)};
      if (e.maxX >= box.minX && e.minX <= box.maxX && e.maxY >= box.minY && e.minY <= box.maxY)
        out.push_back(e);
    }
  std::sort(out.begin(), out.end(), [](const Edge& p, const Edge& q) { return p.minX < q.minX; });
  return out;
}

bool boxesMeet(const GridBox& a, const GridBox& b) {
  return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

// Some contour of `a` starts inside the region of `b`.
bool contourInside(const GridPaths& a, const GridPaths& b, const GridBox& bBox) {
  for (const auto& poly : a) {
    if (poly.empty()) continue;
    const GridPoint& p = poly.front();
    if (p.X < bBox.minX || p.X > bBox.maxX || p.Y < bBox.minY || p.Y > bBox.maxY) continue;
    if (insideEvenOdd(p, b)) return true;
  }
  return false;
}

}  // namespace

bool boundariesMeet(const GridPaths& a, const GridPaths& b) {
  const GridBox aBox = gridBox(a), bBox = gridBox(b);
  if (!boxesMeet(aBox, bBox)) return false;
  const GridBox shared{std::max(aBox.minX, bBox.minX), std::max(aBox.minY, bBox.minY),
                       std::min(aBox.maxX, bBox.maxX), std::min(aBox.maxY, bBox.maxY)};
  const std::vector<Edge> ea = edgesNear(a, shared), eb = edgesNear(b, shared);
  // A sweep from the left: each edge is tried only against the other set's
  // edges still open at its left end.
  std::vector<const Edge*> openA, openB;
  size_t i = 0, j = 0;
  while (i < ea.size() || j < eb.size()) {
    const bool fromA = j == eb.size() || (i < ea.size() && ea[i].minX <= eb[j].minX);
    const Edge& e = fromA ? ea[i++] : eb[j++];
    std::vector<const Edge*>& others = fromA ? openB : openA;
    others.erase(
        std::remove_if(others.begin(), others.end(), [&](const Edge* o) { return o->maxX < e.minX; }),
        others.end());
    for (const Edge* o : others)
      if (edgesMeet(e, *o)) return true;
    (fromA ? openA : openB).push_back(&e);
  }
  return false;
}

bool insideEvenOdd(const GridPoint& p, const GridPaths& polys) {
  bool inside = false;
  for (const auto& poly : polys)
    for (size_t i = 0, k = poly.size() - 1; i < poly.size(); k = i++) {
      const GridPoint& a = poly[k];
      const GridPoint& b = poly[i];
      if ((a.Y > p.Y) == (b.Y > p.Y)) continue;
      // Does the edge cross the ray to the right of p?
      const Wide lhs = static_cast<Wide>(p.X - a.X) * (b.Y - a.Y);
      const Wide rhs = static_cast<Wide>(b.X - a.X) * (p.Y - a.Y);
      if (b.Y > a.Y ? lhs < rhs : lhs > rhs) inside = !inside;
    }
  return inside;
}

bool regionsApart(const GridPaths& a, const GridBox& aBox, const GridPaths& b, const GridBox& bBox) {
  return !boundariesMeet(a, b) && !contourInside(a, b, bBox) && !contourInside(b, a, aBox);
}

}  // namespace sm::geometry
