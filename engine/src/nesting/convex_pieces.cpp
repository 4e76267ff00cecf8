/*
 * Splits a simple polygon into convex pieces. The polygon, made counter-clockwise, is first cut
 * into triangles by ear clipping. Pairs of pieces that share an edge are then merged greedily for
 * as long as each merged ring stays convex. Pieces are held as index rings into the polygon and
 * become point paths only at the end. If either stage fails, no result is returned.
 */
#include "sheetmetal/nesting/convex_pieces.hpp"

#include <algorithm>
#include <list>

namespace sm::nesting {
namespace {

using geometry::GridPath;
using geometry::GridPaths;
using geometry::GridPoint;

using geometry::turn;

// p inside or on the counter-clockwise triangle abc.
bool inTriangle(const GridPoint& p, const GridPoint& a, const GridPoint& b, const GridPoint& c) {
  // Using >= 0 counts boundary points as inside, so a vertex touching a candidate ear blocks it.
  return turn(a, b, p) >= 0 && turn(b, c, p) >= 0 && turn(c, a, p) >= 0;
}

// Ear clipping: triangles as index triples of a counter-clockwise polygon.
std::optional<std::vector<std::vector<size_t>>> triangulate(const GridPath& poly) {
  std::vector<size_t> ring(poly.size());
  for (size_t i = 0; i < ring.size(); ++i) ring[i] = i;
  std::vector<std::vector<size_t>> tris;
  size_t guard = 0;
  for (size_t i = 0; ring.size() > 3;) {
    // The guard resets after every clipped ear. After 4n² tries in a row without finding an ear,
    // the input is taken to be not triangulable and the function gives up.
    if (++guard > 4 * poly.size() * poly.size()) return std::nullopt;
    const size_t n = ring.size();
    const size_t a = ring[(i + n - 1) % n], b = ring[i % n], c = ring[(i + 1) % n];
    // An ear needs a strict left turn at b, so collinear or reflex vertices are never clipped.
    bool ear = turn(poly[a], poly[b], poly[c]) > 0;
    for (size_t k = 0; ear && k < n; ++k) {
      const size_t v = ring[k];
      if (v == a || v == b || v == c) continue;
      if (inTriangle(poly[v], poly[a], poly[b], poly[c])) ear = false;
    }
    if (ear) {
      tris.push_back({a, b, c});
      ring.erase(ring.begin() + static_cast<long>(i % n));
      // After the erase, position i holds the old c; the modulo wraps to 0 when the erased vertex
      // was last.
      i = i % ring.size();
      guard = 0;
    } else {
      i = (i + 1) % n;
    }
  }
  // The remaining three vertices must still turn left to form a proper triangle.
  if (turn(poly[ring[0]], poly[ring[1]], poly[ring[2]]) <= 0) return std::nullopt;
  tris.push_back(ring);
  return tris;
}

bool convexRing(const GridPath& poly, const std::vector<size_t>& ring) {
  const size_t n = ring.size();
  for (size_t i = 0; i < n; ++i)
    if (turn(poly[ring[i]], poly[ring[(i + 1) % n]], poly[ring[(i + 2) % n]]) < 0) return false;
  return true;
}

// The two pieces joined along their shared edge (a -> b in p, b -> a in q).
std::optional<std::vector<size_t>> joined(const std::vector<size_t>& p, const std::vector<size_t>& q) {
  const size_t n = p.size(), m = q.size();
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < m; ++j)
      if (p[i] == q[(j + 1) % m] && p[(i + 1) % n] == q[j]) {
        std::vector<size_t> out;
        for (size_t k = 0; k < n; ++k) out.push_back(p[(i + 1 + k) % n]);  // b ... a
        // For example, p = {0,1,2} and q = {0,2,3} share the edge 2→0 in p and 0→2 in q, and join
        // to {0,1,2,3}.
        for (size_t k = 2; k < m; ++k) out.push_back(q[(j + k) % m]);      // after a, before b
        return out;
      }
  return std::nullopt;
}

}  // namespace

std::optional<GridPaths> convexPieces(const GridPath& polygon) {
  GridPath poly = polygon;
  if (poly.size() < 3) return std::nullopt;
  // Triangulation and inTriangle both assume counter-clockwise winding.
  if (geometry::gridArea(poly) < 0) std::reverse(poly.begin(), poly.end());
  auto tris = triangulate(poly);
  if (!tris) return std::nullopt;
  // Greedy merging of neighbours while the union stays convex.
  std::vector<std::vector<size_t>> pieces = std::move(*tris);
  // After each merge the scan restarts from the first pair, and it ends when a full pass merges
  // nothing.
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < pieces.size() && !merged; ++i)
      for (size_t j = i + 1; j < pieces.size() && !merged; ++j) {
        auto both = joined(pieces[i], pieces[j]);
        if (!both || !convexRing(poly, *both)) continue;
        pieces[i] = std::move(*both);
        pieces.erase(pieces.begin() + static_cast<long>(j));
        merged = true;
      }
  }
  GridPaths out;
  for (const auto& piece : pieces) {
    GridPath p;
    for (size_t k : piece) p.push_back(poly[k]);
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace sm::nesting
