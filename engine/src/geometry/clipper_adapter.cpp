/*
 * Moves millimetre coordinates onto Clipper's integer grid and back. It wraps Clipper's boolean
 * operations, offsetting, cleaning and Minkowski sums on grid paths. Alongside these it gives
 * exact integer predicates, turn and segmentsMeet, and the helpers built on them: box trimming,
 * bounding boxes, shoelace area and a convex hull. Every grid operation works in grid units, so
 * paths go through toGrid first.
 */
#include "sheetmetal/geometry/clipper_adapter.hpp"

#include <algorithm>
#include <cmath>

#include "sheetmetal/number_text.hpp"

namespace sm::geometry {
namespace {

// Largest grid value a double holds exactly; far inside Clipper's own range.
constexpr double GRID_LIMIT = 9007199254740992.0;  // 2^53

}  // namespace

ClipperLib::cInt toGrid(double mm) {
  // A non-finite value or one beyond GRID_LIMIT throws GeometryError.
  const double grid = jsRound(mm * GRID_PER_MM);
  if (!std::isfinite(grid) || std::fabs(grid) > GRID_LIMIT)
    throw sheet::GeometryError(sheet::COORD_RANGE_ERROR);
  return static_cast<ClipperLib::cInt>(grid);
}

double fromGrid(ClipperLib::cInt grid) { return static_cast<double>(grid) / GRID_PER_MM; }

ClipperLib::Path toGridPath(const Polygon& polygon) {
  ClipperLib::Path path;
  path.reserve(polygon.size());
  for (const auto& p : polygon) path.emplace_back(toGrid(p.x), toGrid(p.y));
  return path;
}

Polygon fromGridPath(const ClipperLib::Path& path) {
  Polygon polygon;
  polygon.reserve(path.size());
  for (const auto& p : path) polygon.push_back({fromGrid(p.X), fromGrid(p.Y)});
  return polygon;
}

double polygonArea(const Polygon& polygon) {
  // Grid area is divided by the scale squared to give square millimetres; the sign follows the
  // path's orientation.
  return ClipperLib::Area(toGridPath(polygon)) / (GRID_PER_MM * GRID_PER_MM);
}

bool counterClockwise(const Polygon& polygon) { return ClipperLib::Orientation(toGridPath(polygon)); }

}  // namespace sm::geometry

namespace sm::geometry {
namespace {

ClipperLib::PolyFillType fillType(Fill fill) {
  return fill == Fill::EvenOdd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
}

// Subject and clip share one fill rule and all paths are closed; a null clip runs the operation on
// the subject alone.
GridPaths execute(ClipperLib::ClipType op, const GridPaths& subject, const GridPaths* clip, Fill fill) {
  ClipperLib::Clipper c;
  c.AddPaths(subject, ClipperLib::ptSubject, true);
  if (clip) c.AddPaths(*clip, ClipperLib::ptClip, true);
  GridPaths out;
  c.Execute(op, out, fillType(fill), fillType(fill));
  return out;
}

}  // namespace

int turn(const GridPoint& o, const GridPoint& a, const GridPoint& b) {
  // The result is the sign of (a - o) × (b - o): 1 when b lies counterclockwise of a about o, -1
  // clockwise, 0 collinear; o = (0,0), a = (1,0), b = (0,1) gives 1. Differences that
  // multipliesIn64 rejects take 128-bit products, so the sign stays exact.
  const ClipperLib::cInt ax = a.X - o.X, ay = a.Y - o.Y, bx = b.X - o.X, by = b.Y - o.Y;
  // The placer asks this for every edge pair it tests.
  if (multipliesIn64(ax) && multipliesIn64(ay) && multipliesIn64(bx) && multipliesIn64(by)) {
    const ClipperLib::cInt v = ax * by - ay * bx;
    return v > 0 ? 1 : v < 0 ? -1 : 0;
  }
  const __int128 v = static_cast<__int128>(ax) * by - static_cast<__int128>(ay) * bx;
  return v > 0 ? 1 : v < 0 ? -1 : 0;
}

bool segmentsMeet(const GridPoint& a, const GridPoint& b, const GridPoint& c, const GridPoint& d) {
  // Neither lies wholly on one side of the other's line; collinear segments
  // with overlapping boxes share a stretch.
  return turn(a, b, c) * turn(a, b, d) <= 0 && turn(c, d, a) * turn(c, d, b) <= 0;
}

namespace {

// The sides of `box` a point lies strictly beyond, one bit each.
unsigned sidesBeyond(const GridPoint& p, const GridBox& box) {
  return (p.X < box.minX ? 1U : 0U) | (p.X > box.maxX ? 2U : 0U) | (p.Y < box.minY ? 4U : 0U) |
         (p.Y > box.maxY ? 8U : 0U);
}

}  // namespace

void appendTrimmed(const GridPath& path, const GridBox& box, GridPaths& out) {
  const size_t n = path.size();
  GridPath kept;
  // The first vertex stays, so the last one's successor is known.
  for (size_t i = 0; i < n; ++i) {
    const unsigned next = sidesBeyond(path[i + 1 == n ? 0 : i + 1], box);
    // A vertex goes when it, the last kept vertex and the next original vertex all lie beyond one
    // side of the box. Its two edges and the chord replacing them then stay beyond that side, so
    // nothing inside the box changes. With box minX 0, x values -5, -3 and -1 share bit 1 and the
    // middle one goes.
    if (i > 0 && (sidesBeyond(kept.back(), box) & sidesBeyond(path[i], box) & next) != 0) continue;
    kept.push_back(path[i]);
  }
  // Fewer than three vertices enclose nothing.
  if (kept.size() >= 3) out.push_back(std::move(kept));
}

GridPaths trimmedOutside(const GridPaths& paths, const GridBox& box) {
  GridPaths out;
  out.reserve(paths.size());
  for (const auto& path : paths) appendTrimmed(path, box, out);
  return out;
}

namespace {

// Widens `b` to hold the path's points; `first`: b holds none yet.
void growBox(GridBox& b, bool& first, const GridPath& path) {
  for (const auto& p : path) {
    if (first) {
      b = {p.X, p.Y, p.X, p.Y};
      first = false;
      continue;
    }
    b.minX = std::min(b.minX, p.X);
    b.minY = std::min(b.minY, p.Y);
    b.maxX = std::max(b.maxX, p.X);
    b.maxY = std::max(b.maxY, p.Y);
  }
}

}  // namespace

GridBox gridBox(const GridPath& path) {
  GridBox b;
  bool first = true;
  growBox(b, first, path);
  return b;
}

GridBox gridBox(const GridPaths& paths) {
  GridBox b;
  bool first = true;
  for (const auto& path : paths) growBox(b, first, path);
  return b;
}

double gridArea(const GridPath& path) {
  // Twice the area summed in 128 bits: exact until the final division.
  __int128 twice = 0;
  const size_t n = path.size();
  for (size_t i = 0; i < n; ++i) {
    const auto& a = path[i];
    const auto& b = path[(i + 1) % n];
    // The square (0,0), (2,0), (2,2), (0,2) sums to 8 and gives area 4; clockwise order gives -4,
    // and an empty path gives 0.
    twice += static_cast<__int128>(a.X) * b.Y - static_cast<__int128>(b.X) * a.Y;
  }
  return static_cast<double>(twice) / 2;
}

GridPaths intersection(const GridPaths& subject, const GridPaths& clip, Fill fill) {
  return execute(ClipperLib::ctIntersection, subject, &clip, fill);
}

GridPaths unite(const GridPaths& subject, Fill fill) {
  return execute(ClipperLib::ctUnion, subject, nullptr, fill);
}

GridPaths difference(const GridPaths& subject, const GridPaths& clip, Fill fill) {
  return execute(ClipperLib::ctDifference, subject, &clip, fill);
}

GridPaths clipOpenPaths(const GridPaths& open, const GridPaths& closed, Fill fill) {
  ClipperLib::Clipper c;
  // Open subject paths need a PolyTree result in Clipper; only the open pieces inside the closed
  // region are taken from it.
  c.AddPaths(open, ClipperLib::ptSubject, false);
  c.AddPaths(closed, ClipperLib::ptClip, true);
  ClipperLib::PolyTree tree;
  c.Execute(ClipperLib::ctIntersection, tree, fillType(fill), fillType(fill));
  GridPaths out;
  ClipperLib::OpenPathsFromPolyTree(tree, out);
  return out;
}

GridPaths offsetRound(const GridPaths& paths, double delta, OffsetOptions options) {
  // delta is in grid units: a positive value grows each closed polygon and a negative one shrinks
  // it, with corners rounded within arcTolerance.
  ClipperLib::ClipperOffset offset(options.miterLimit, options.arcTolerance);
  offset.AddPaths(paths, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
  GridPaths out;
  offset.Execute(out, delta);
  return out;
}

GridPath cleanPolygon(const GridPath& path, double distance) {
  GridPath out;
  ClipperLib::CleanPolygon(path, out, distance);
  return out;
}

GridPath negated(const GridPath& path) {
  GridPath out;
  out.reserve(path.size());
  // A point reflection turns the path by 180° about the origin, so its orientation is kept.
  for (const auto& p : path) out.emplace_back(-p.X, -p.Y);
  return out;
}

GridPaths minkowskiSum(const GridPath& a, const GridPath& b) {
  if (a.empty() || b.empty()) return {};
  GridPaths parts;
  ClipperLib::MinkowskiSum(b, a, parts, true);
  // The sweep covers only the boundaries; the interiors come from each
  // polygon placed at one vertex of the other.
  GridPath aAtB, bAtA;
  for (const auto& p : a) aAtB.emplace_back(p.X + b[0].X, p.Y + b[0].Y);
  for (const auto& p : b) bAtA.emplace_back(p.X + a[0].X, p.Y + a[0].Y);
  // Both copies are turned to positive orientation so they add to the winding count with the same
  // sign under the nonzero union.
  if (!ClipperLib::Orientation(aAtB)) ClipperLib::ReversePath(aAtB);
  if (!ClipperLib::Orientation(bAtA)) ClipperLib::ReversePath(bAtA);
  parts.push_back(std::move(aAtB));
  parts.push_back(std::move(bAtA));
  return unite(parts, Fill::NonZero);
}

GridPath orderedPoints(const GridPaths& paths) {
  GridPath pts;
  for (const auto& path : paths) pts.insert(pts.end(), path.begin(), path.end());
  std::sort(pts.begin(), pts.end(), leftThenLower);
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  return pts;
}

GridPath convexHull(const GridPaths& paths) { return hullOfSorted(orderedPoints(paths)); }

GridPath hullOfSorted(const GridPath& pts) {
  // pts must be sorted by leftThenLower and free of duplicates, as orderedPoints gives them; two
  // or fewer points come back unchanged.
  if (pts.size() < 3) return pts;
  // Andrew's monotone chain.
  GridPath hull(2 * pts.size());
  size_t k = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && turn(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  // lower marks where the upper chain starts, so popping never eats into the lower chain.
  for (size_t i = pts.size() - 1, lower = k + 1; i > 0; --i) {
    while (k >= lower && turn(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0) --k;
    hull[k++] = pts[i - 1];
  }
  // The last point pushed repeats the first one and is cut off.
  hull.resize(k - 1);
  return hull;
}

bool convex(const GridPath& p) {
  const size_t n = p.size();
  if (n < 3) return false;
  int side = 0;
  for (size_t i = 0; i < n; ++i) {
    const int s = turn(p[i], p[(i + 1) % n], p[(i + 2) % n]);
    // Collinear triples give 0 and are skipped; two nonzero turns of opposite sign mean not
    // convex, and a path with only collinear triples is not convex either.
    if (s && side && s != side) return false;
    if (s) side = s;
  }
  return side != 0;
}

}  // namespace sm::geometry
