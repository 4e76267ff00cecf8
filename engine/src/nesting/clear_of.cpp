#include "sheetmetal/nesting/clear_of.hpp"

#include <algorithm>

#include "sheetmetal/nesting/outlines.hpp"

namespace sm::nesting {
namespace {

using geometry::GridBox;
using geometry::GridPath;
using geometry::GridPaths;
using geometry::GridPoint;

struct Edge {
  GridPoint p, q;
  ClipperLib::cInt minX, maxX, minY, maxY;
  bool fromA;
};

// Closed segments share a point (crossing, touching or overlapping).
bool segmentsMeet(const Edge& e, const Edge& f) {
  return e.maxY >= f.minY && f.maxY >= e.minY && geometry::segmentsMeet(e.p, e.q, f.p, f.q);
}

// Each passes strictly through the other's inside: near that point each
// region fills one side of its edge, so the two share an open wedge.
bool segmentsCross(const Edge& e, const Edge& f) {
  return geometry::turn(e.p, e.q, f.p) * geometry::turn(e.p, e.q, f.q) < 0 &&
         geometry::turn(f.p, f.q, e.p) * geometry::turn(f.p, f.q, e.q) < 0;
}

// Which of the window's sides a point lies beyond, one bit each: an edge
// whose ends share a bit lies wholly beyond that side.
unsigned outcode(const GridPoint& p, const GridBox& w) {
  return (p.X < w.minX ? 1U : 0U) | (p.X > w.maxX ? 2U : 0U) | (p.Y < w.minY ? 4U : 0U) |
         (p.Y > w.maxY ? 8U : 0U);
}

void collectEdges(const GridPaths& polys, const GridBox& window, bool fromA, std::vector<Edge>& out) {
  for (const auto& poly : polys) {
    const size_t n = poly.size();
    if (n == 0) continue;
    unsigned code = outcode(poly[0], window);
    for (size_t i = 0; i < n; ++i) {
      const GridPoint& p = poly[i];
      const GridPoint& q = poly[i + 1 == n ? 0 : i + 1];
      const unsigned next = outcode(q, window);
      if ((code & next) == 0)
        out.push_back(
            {p, q, std::min(p.X, q.X), std::max(p.X, q.X), std::min(p.Y, q.Y), std::max(p.Y, q.Y), fromA});
      code = next;
    }
  }
}

enum class Meeting { None, Touch, Cross };

// Below this many pairs, comparing every pair costs less than sorting.
constexpr size_t PAIRS_WITHOUT_SWEEP = 1024;

// Every edge of a against every edge of b, boxes first.
Meeting allPairsMeet(const std::vector<Edge>& edges, size_t countA) {
  Meeting found = Meeting::None;
  for (size_t i = 0; i < countA; ++i)
    for (size_t j = countA; j < edges.size(); ++j) {
      const Edge &e = edges[i], &f = edges[j];
      if (e.maxX < f.minX || f.maxX < e.minX || !segmentsMeet(e, f)) continue;
      if (segmentsCross(e, f)) return Meeting::Cross;
      found = Meeting::Touch;
    }
  return found;
}

// Sweep over x: each edge is compared only with the other outline's edges
// whose x range it overlaps. Stops at the first crossing.
Meeting boundariesMeet(const GridPaths& a, const GridPaths& b, const GridBox& window) {
  // Kept between calls: the placer asks this for every neighbour of every
  // step it tries, and growing a fresh list each time cost more than the test.
  thread_local std::vector<Edge> edges;
  edges.clear();
  collectEdges(a, window, true, edges);
  const size_t countA = edges.size();
  if (countA == 0) return Meeting::None;
  collectEdges(b, window, false, edges);
  if (countA * (edges.size() - countA) <= PAIRS_WITHOUT_SWEEP) return allPairsMeet(edges, countA);
  // Sorted as small keys: the edges themselves are many times larger to move.
  thread_local std::vector<std::pair<ClipperLib::cInt, size_t>> byX;
  byX.clear();
  for (size_t i = 0; i < edges.size(); ++i) byX.push_back({edges[i].minX, i});
  std::sort(byX.begin(), byX.end());
  thread_local std::vector<const Edge*> active[2];  // edges of a, of b, still overlapping the sweep in x
  active[0].clear();
  active[1].clear();
  Meeting found = Meeting::None;
  for (const auto& [x, i] : byX) {
    const Edge& e = edges[i];
    auto& other = active[e.fromA ? 1 : 0];
    other.erase(std::remove_if(other.begin(), other.end(), [&](const Edge* f) { return f->maxX < e.minX; }),
                other.end());
    for (const Edge* f : other)
      if (segmentsMeet(e, *f)) {
        if (segmentsCross(e, *f)) return Meeting::Cross;
        found = Meeting::Touch;
      }
    active[e.fromA ? 0 : 1].push_back(&e);
  }
  return found;
}

// Even-odd containment of a point that lies on no boundary, exact.
bool inside(const GridPoint& p, const GridPaths& polys) {
  bool in = false;
  for (const auto& poly : polys)
    for (size_t i = 0, n = poly.size(); i < n; ++i) {
      const GridPoint& u = poly[i];
      const GridPoint& v = poly[i + 1 == n ? 0 : i + 1];
      if ((u.Y > p.Y) == (v.Y > p.Y)) continue;
      // Crossing of the rightward ray: the edge passes right of p.
      const int side = geometry::turn(u, v, p);
      if ((v.Y > u.Y) ? side > 0 : side < 0) in = !in;
    }
  return in;
}

bool holdsARingOf(const GridPaths& outer, const GridBox& outerBox, const GridPaths& rings) {
  for (const auto& ring : rings) {
    if (ring.empty()) continue;
    const GridPoint& p = ring.front();
    if (p.X < outerBox.minX || p.X > outerBox.maxX || p.Y < outerBox.minY || p.Y > outerBox.maxY) continue;
    if (inside(p, outer)) return true;
  }
  return false;
}

}  // namespace

Contact contactOf(const GridPaths& a, const GridBox& aBox, const GridPaths& b, const GridBox& bBox) {
  if (!boxesMeet(aBox, bBox)) return Contact::Apart;
  const GridBox window{std::max(aBox.minX, bBox.minX), std::max(aBox.minY, bBox.minY),
                       std::min(aBox.maxX, bBox.maxX), std::min(aBox.maxY, bBox.maxY)};
  switch (boundariesMeet(a, b, window)) {
    case Meeting::Cross:
      return Contact::Crossing;
    case Meeting::Touch:
      return Contact::Unknown;
    case Meeting::None:
      break;
  }
  return holdsARingOf(b, bBox, a) || holdsARingOf(a, aBox, b) ? Contact::Unknown : Contact::Apart;
}

bool clearOf(const GridPaths& a, const GridBox& aBox, const GridPaths& b, const GridBox& bBox) {
  return contactOf(a, aBox, b, bBox) == Contact::Apart;
}

}  // namespace sm::nesting
