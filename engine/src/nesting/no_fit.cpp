/*
 * Builds no-fit polygons for grid polygons, caches them by shape, and keeps the region a moving
 * part's box corner may not enter. noFitPolygon adds the fixed outline to the negated moving one,
 * by convex pieces where it can, and unites the sums left to right. NoFitCache works out one
 * polygon per fixed shape, moving shape and relative quarter turn, optionally sharing it with
 * other caches through a locked SharedNoFits, and turns and shifts it per call. ForbiddenRegion
 * collects clipped unions of these polygons, and freeCandidates lists the positions in a band
 * worth testing against it.
 */
#include "sheetmetal/nesting/no_fit.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <tuple>

#include "sheetmetal/nesting/convex_pieces.hpp"
#include "sheetmetal/nesting/outlines.hpp"

namespace sm::nesting {
namespace {

using geometry::GridBox;
using geometry::GridPath;
using geometry::GridPaths;
using geometry::GridPoint;

// Perpendicular distance to the line through a and b, as cross product over length: a=(0,0),
// b=(10,0), p=(3,4) gives |10·4 − 0·3|/10 = 4. With a equal to b it is the distance to a.
double distanceToLine(const GridPoint& p, const GridPoint& a, const GridPoint& b) {
  const double dx = double(b.X - a.X), dy = double(b.Y - a.Y);
  const double len = std::hypot(dx, dy);
  if (len == 0) return std::hypot(double(p.X - a.X), double(p.Y - a.Y));
  return std::fabs(dx * double(p.Y - a.Y) - dy * double(p.X - a.X)) / len;
}

// Douglas-Peucker over path[from..to] (indices mod n), marking kept points.
void simplifyRun(const GridPath& path, size_t from, size_t to, double tol, std::vector<char>& keep) {
  // Works from an explicit stack of runs. The interior point farthest from a run's chord is kept
  // when beyond tol, and both halves are then searched; runs with no interior point end at once.
  const size_t n = path.size();
  std::vector<std::pair<size_t, size_t>> stack{{from, to}};
  while (!stack.empty()) {
    auto [lo, hi] = stack.back();
    stack.pop_back();
    if (hi <= lo + 1) continue;
    double worst = -1;
    size_t at = lo;
    for (size_t k = lo + 1; k < hi; ++k) {
      const double d = distanceToLine(path[k % n], path[lo % n], path[hi % n]);
      if (d > worst) worst = d, at = k;
    }
    if (worst > tol) {
      keep[at % n] = 1;
      stack.push_back({lo, at});
      stack.push_back({at, hi});
    }
  }
}

// Within tol of the input; answers whether any point was dropped.
bool simplify(GridPath& path, double tol) {
  // Paths of four or fewer points stay as they are.
  const size_t n = path.size();
  if (n <= 4) return false;
  // a is the leftmost point, lowest Y on ties, and b the rightmost, highest Y on ties. Both are
  // always kept, splitting the closed path into two chains.
  size_t a = 0, b = 0;
  for (size_t i = 1; i < n; ++i) {
    if (path[i].X < path[a].X || (path[i].X == path[a].X && path[i].Y < path[a].Y)) a = i;
    if (path[i].X > path[b].X || (path[i].X == path[b].X && path[i].Y > path[b].Y)) b = i;
  }
  // Equal only when every point is the same.
  if (a == b) return false;
  std::vector<char> keep(n, 0);
  keep[a] = keep[b] = 1;
  const size_t lo = std::min(a, b), hi = std::max(a, b);
  simplifyRun(path, lo, hi, tol, keep);
  // The second chain wraps past the end: with n=10, a=2 and b=7 it covers indices 7, 8, 9, 0, 1,
  // 2.
  simplifyRun(path, hi, lo + n, tol, keep);
  GridPath out;
  for (size_t i = 0; i < n; ++i)
    if (keep[i]) out.push_back(path[i]);
  // Fewer than three kept points make no area, and keeping all means nothing was dropped; either
  // way the path is left unchanged.
  if (out.size() < 3 || out.size() == n) return false;
  path = std::move(out);
  return true;
}

// Even-odd union, keeping only paths of positive area.
GridPaths outers(const GridPaths& polys) {
  GridPaths out;
  for (const auto& p : geometry::unite(polys, geometry::Fill::EvenOdd))
    if (geometry::gridArea(p) > 0) out.push_back(p);
  return out;
}

GridPoint lowestCorner(const GridPaths& polys) {
  const GridBox b = geometry::gridBox(polys);
  return {b.minX, b.minY};
}

// Exact point-in-region on the grid: 1 inside, 0 outside, -1 on a boundary.
int pointInRegion(const GridPoint& p, const GridPaths& region, const std::vector<GridBox>& boxes) {
  // boxes must run parallel to region, and each box is a quick reject. A boundary hit answers at
  // once. XOR counts overlaps even-odd, so a point inside an outline and inside a hole within it
  // is outside.
  int inside = 0;
  for (size_t i = 0; i < region.size(); ++i) {
    const GridBox& b = boxes[i];
    if (p.X < b.minX || p.X > b.maxX || p.Y < b.minY || p.Y > b.maxY) continue;
    const int r = ClipperLib::PointInPolygon(p, region[i]);
    if (r < 0) return -1;
    inside ^= r;
  }
  return inside;
}

GridPath counterClockwise(GridPath p) {
  if (geometry::gridArea(p) < 0) std::reverse(p.begin(), p.end());
  return p;
}

// Lowest Y, then lowest X: the vertex where a counter-clockwise walk starts with the smallest edge
// angle.
size_t lowestIndex(const GridPath& p) {
  size_t at = 0;
  for (size_t i = 1; i < p.size(); ++i)
    if (p[i].Y < p[at].Y || (p[i].Y == p[at].Y && p[i].X < p[at].X)) at = i;
  return at;
}

// Sum of two convex polygons by merging their edges in angle order: exact on the grid.
GridPath convexSum(const GridPath& a0, const GridPath& b0) {
  // Both walks start at their lowest vertex, whose sum is the result's lowest. Each step takes the
  // edge that turns less: a positive cross product puts eb counter-clockwise of ea, so ea goes
  // first. Parallel edges go together, so two unit squares give just (0,0), (2,0), (2,2), (0,2).
  // The products use 128 bits so large coordinates cannot overflow.
  const GridPath a = counterClockwise(a0), b = counterClockwise(b0);
  const size_t n = a.size(), m = b.size();
  size_t i = lowestIndex(a), j = lowestIndex(b), ia = 0, jb = 0;
  GridPath out;
  out.reserve(n + m);
  GridPoint at{a[i].X + b[j].X, a[i].Y + b[j].Y};
  while (ia < n || jb < m) {
    out.push_back(at);
    const GridPoint ea{a[(i + 1) % n].X - a[i].X, a[(i + 1) % n].Y - a[i].Y};
    const GridPoint eb{b[(j + 1) % m].X - b[j].X, b[(j + 1) % m].Y - b[j].Y};
    const __int128 turn = static_cast<__int128>(ea.X) * eb.Y - static_cast<__int128>(ea.Y) * eb.X;
    if (jb >= m || (ia < n && turn > 0)) {
      at = {at.X + ea.X, at.Y + ea.Y}, i = (i + 1) % n, ++ia;
    } else if (ia >= n || turn < 0) {
      at = {at.X + eb.X, at.Y + eb.Y}, j = (j + 1) % m, ++jb;
    } else {
      at = {at.X + ea.X + eb.X, at.Y + ea.Y + eb.Y}, i = (i + 1) % n, j = (j + 1) % m, ++ia, ++jb;
    }
  }
  return out;
}

// The shape relative to its box corner, as one flat key.
std::vector<long long> shapeKey(const GridPaths& polys) {
  // Coordinates are measured from the box corner, so they are never negative and each polygon's
  // marker −1 − size cannot be mistaken for one. Translated copies give the same key; a different
  // starting vertex gives another.
  std::vector<long long> key;
  const GridPoint c = lowestCorner(polys);
  for (const auto& poly : polys) {
    key.push_back(-1 - static_cast<long long>(poly.size()));
    for (const auto& p : poly) key.push_back(p.X - c.X), key.push_back(p.Y - c.Y);
  }
  return key;
}

// Few enough polygons to unite in one sweep: the sweep's cost grows with the
// edges side by side across it, so neighbours are united first.
constexpr size_t UNITED_AT_ONCE = 12;

// The union of polys[order[from, to)] (left to right), within `window` if
// given: neighbours first, so most buried edges are gone before the wide
// sweeps. Within a window the polygons are only read (trimmed copies go to
// the union), else they are moved from.
GridPaths unitedByHalves(std::vector<GridPaths>& polys, const std::vector<size_t>& order, size_t from,
                         size_t to, const GridPaths* window) {
  // Up to UNITED_AT_ONCE groups are united in one call. With a window, paths are first trimmed to
  // its box and then intersected with it, giving the union clipped to the window.
  if (to - from <= UNITED_AT_ONCE) {
    GridPaths all;
    if (window) {
      const GridBox box = geometry::gridBox(*window);
      for (size_t i = from; i < to; ++i)
        for (const GridPath& path : polys[order[i]]) geometry::appendTrimmed(path, box, all);
      return geometry::intersection(all, *window, geometry::Fill::NonZero);
    }
    for (size_t i = from; i < to; ++i)
      all.insert(all.end(), std::make_move_iterator(polys[order[i]].begin()),
                 std::make_move_iterator(polys[order[i]].end()));
    return geometry::unite(all, geometry::Fill::NonZero);
  }
  // Splits the order at its middle; as the order follows minX, each half holds neighbouring
  // groups. An empty half skips the last union.
  const size_t mid = from + (to - from) / 2;
  GridPaths left = unitedByHalves(polys, order, from, mid, window);
  GridPaths right = unitedByHalves(polys, order, mid, to, window);
  if (left.empty()) return right;
  if (right.empty()) return left;
  left.insert(left.end(), std::make_move_iterator(right.begin()), std::make_move_iterator(right.end()));
  return geometry::unite(left, geometry::Fill::NonZero);
}

// The union (non-zero) of every group, within `window` if given.
GridPaths unitedLeftToRight(std::vector<GridPaths>& groups, const GridPaths* window) {
  // Orders groups by their boxes' left edge, ties by index, so halving keeps neighbours together.
  std::vector<std::pair<ClipperLib::cInt, size_t>> byX;
  byX.reserve(groups.size());
  for (size_t i = 0; i < groups.size(); ++i) byX.push_back({geometry::gridBox(groups[i]).minX, i});
  std::sort(byX.begin(), byX.end());
  std::vector<size_t> order;
  order.reserve(byX.size());
  for (const auto& [x, i] : byX) order.push_back(i);
  return unitedByHalves(groups, order, 0, order.size(), window);
}

}  // namespace

// Only outer outlines are kept, so holes are gone before each is simplified; if no point was
// dropped they return unchanged.
GridPaths coarseOutline(const GridPaths& polys, double tolerance) {
  GridPaths simple = outers(polys);
  bool dropped = false;
  for (auto& p : simple) dropped = simplify(p, tolerance) || dropped;
  if (!dropped) return simple;
  // Mitred growth covers the round offset, so the simplified outline covers the input.
  ClipperLib::ClipperOffset offset(2.0);
  offset.AddPaths(simple, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
  GridPaths grown;
  // Grows by more than the tolerance, e.g. 2.5 grows by 4 grid units, then keeps positive-area
  // outlines again.
  offset.Execute(grown, std::ceil(tolerance) + 1);
  return outers(grown);
}

// Each path that is convex, or that convexPieces splits, takes part as pieces, one convex sum per
// pair. When either side has no pieces, the two whole paths go through minkowskiSum. A single
// one-path sum skips the union.
GridPaths noFitPolygon(const GridPaths& fixed, const GridPaths& moving) {
  // Sums of convex pieces instead of one quad per pair of edges.
  auto piecesOf = [](const GridPath& p) {
    return geometry::convex(p) ? std::optional<GridPaths>{{p}} : convexPieces(p);
  };
  std::vector<std::optional<GridPaths>> fixedPieces, backPieces;
  GridPaths backs;
  for (const auto& f : fixed) fixedPieces.push_back(piecesOf(f));
  for (const auto& m : moving)
    backs.push_back(geometry::negated(m)), backPieces.push_back(piecesOf(backs.back()));
  std::vector<GridPaths> sums;
  for (size_t i = 0; i < fixed.size(); ++i)
    for (size_t j = 0; j < backs.size(); ++j) {
      if (fixedPieces[i] && backPieces[j]) {
        for (const auto& a : *fixedPieces[i])
          for (const auto& b : *backPieces[j]) sums.push_back({convexSum(a, b)});
        continue;
      }
      sums.push_back(geometry::minkowskiSum(fixed[i], backs[j]));
    }
  if (sums.size() == 1 && sums[0].size() == 1) return sums[0];
  return unitedLeftToRight(sums, nullptr);
}

namespace {

// quarterTurned, then shifted, in one copy: the placer asks for every
// placed part's no-fit polygon this way.
GridPaths turnedAndShifted(const GridPaths& polys, int turns, const GridPoint& by) {
  // Each quarter turn maps (x, y) to (−y, x), counter-clockwise with y up, so (2, 1) becomes (−1,
  // 2). The shift comes after turning, and a negative count turns nothing.
  GridPaths out;
  out.reserve(polys.size());
  for (const auto& poly : polys) {
    GridPath& o = out.emplace_back();
    o.reserve(poly.size());
    for (GridPoint p : poly) {
      for (int k = turns; k > 0; --k) p = {-p.Y, p.X};
      o.emplace_back(p.X + by.X, p.Y + by.Y);
    }
  }
  return out;
}

}  // namespace

GridPaths quarterTurned(const GridPaths& polys, int turns) {
  // Brings any count into 0..3, so −1 turns three times.
  return turnedAndShifted(polys, ((turns % 4) + 4) % 4, {0, 0});
}

// The key ignores position, so translated copies share an id, and a new id is the count before it.
// A new shape is stored with its box corner at the origin, at the index of its id; with a pool,
// its pool id goes at that index too.
int NoFitCache::shapeId(const GridPaths& polys) {
  const auto [it, added] = ids_.emplace(shapeKey(polys), static_cast<int>(ids_.size()));
  if (added) {
    const GridPoint c = lowestCorner(polys);
    shapes_.push_back(shiftPolys(polys, -c.X, -c.Y));
    if (shared_) sharedIds_.push_back(shared_->shapeId(it->first));
  }
  return it->second;
}

int SharedNoFits::shapeId(const std::vector<long long>& key) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return ids_.emplace(key, static_cast<int>(ids_.size())).first->second;
}

std::shared_ptr<const NoFitCache::Stored> SharedNoFits::find(const std::tuple<int, int, int>& key) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto it = nfps_.find(key);
  return it == nfps_.end() ? nullptr : it->second;
}

// try_emplace keeps what was stored first, so when two caches made the same polygon both go on
// with that one.
std::shared_ptr<const NoFitCache::Stored> SharedNoFits::keep(const std::tuple<int, int, int>& key,
                                                             std::shared_ptr<const NoFitCache::Stored> made) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return nfps_.try_emplace(key, std::move(made)).first->second;
}

// Worked out here, or found where another cache worked it out.
std::shared_ptr<const NoFitCache::Stored> NoFitCache::stored(int fixedId, int movingId, int turns) {
  // Without a pool the key is unused. The pool is searched first; otherwise the moving shape is
  // turned and moved so its new box corner is at the origin, as turning moves the box. The work
  // runs outside the lock, so two caches may compute the same polygon.
  const std::tuple<int, int, int> sharedKey =
      shared_ ? std::tuple{sharedIds_.at(fixedId), sharedIds_.at(movingId), turns} : std::tuple{0, 0, 0};
  if (shared_)
    if (auto found = shared_->find(sharedKey)) return found;
  const GridPaths& fs = shapes_.at(fixedId);
  GridPaths ms = quarterTurned(shapes_.at(movingId), turns);
  const GridPoint cm = lowestCorner(ms);
  ms = shiftPolys(ms, -cm.X, -cm.Y);
  auto made = std::make_shared<const Stored>(
      Stored{noFitPolygon(fs, ms), geometry::gridBox(fs), geometry::gridBox(ms)});
  return shared_ ? shared_->keep(sharedKey, std::move(made)) : made;
}

// Looks up without adding; −1 for a shape never given an id.
int NoFitCache::knownShape(const GridPaths& polys) const {
  const auto it = ids_.find(shapeKey(polys));
  return it == ids_.end() ? -1 : it->second;
}

// F = R^a(Fs) + u and M = R^b(Ms) + v give NFP(F, M) = R^a(NFP(Fs, R^(b-a)(Ms))) + u - v;
// the stored polygon uses both shapes at their box corners.
GridPaths NoFitCache::get(ShapeRef fixedShape, const GridPaths& fixed, ShapeRef movingShape) {
  return get(fixedShape, lowestCorner(fixed), movingShape);
}

GridPaths NoFitCache::get(ShapeRef fixedShape, const GridPoint& cf, ShapeRef movingShape) {
  // a is the fixed turn in 0..3 and r the moving turn relative to it. The key packs the fixed id
  // from bit 34, the moving id from bit 2 and r in the low bits: ids 1 and 3 with r 2 give 2^34 +
  // 12 + 2 = 17179869198.
  const int a = ((fixedShape.turns % 4) + 4) % 4;
  const int r = (((movingShape.turns - fixedShape.turns) % 4) + 4) % 4;
  const unsigned long long key = (static_cast<unsigned long long>(fixedShape.id) << 34) |
                                 (static_cast<unsigned long long>(movingShape.id) << 2) |
                                 static_cast<unsigned>(r);
  auto it = nfps_.find(key);
  if (it == nfps_.end()) it = nfps_.emplace(key, stored(fixedShape.id, movingShape.id, r)).first;
  const Stored& s = *it->second;
  // The stored box's lowest corner after turning by a, since the turn moves that corner off the
  // origin.
  auto turnedCorner = [a](const GridBox& b) {
    return lowestCorner(
        quarterTurned({{{b.minX, b.minY}, {b.maxX, b.minY}, {b.maxX, b.maxY}, {b.minX, b.maxY}}}, a));
  };
  // Answers are positions of the moving outline's own box corner.
  const GridPoint tf = turnedCorner(s.fixedBox), tm = turnedCorner(s.movingBox);
  return turnedAndShifted(s.nfp, a, {cf.X - tf.X + tm.X, cf.Y - tf.Y + tm.Y});
}

void ForbiddenRegion::add(std::vector<GridPaths> nfps, const GridBox& clip) {
  if (nfps.empty()) return;
  // What lies outside the window only adds vertices.
  const GridPaths window{
      {{clip.minX, clip.minY}, {clip.maxX, clip.minY}, {clip.maxX, clip.maxY}, {clip.minX, clip.maxY}}};
  GridPaths fresh = unitedLeftToRight(nfps, &window);
  // The windowed union only reads the polygons, so they are still whole when handed to slits.
  slits.add(std::move(nfps), clip);
  if (blocked.empty()) {
    blocked = std::move(fresh);
  } else {
    fresh.insert(fresh.end(), std::make_move_iterator(blocked.begin()),
                 std::make_move_iterator(blocked.end()));
    blocked = geometry::unite(fresh, geometry::Fill::NonZero);
  }
  // Rebuilt so boxes stay parallel with blocked, as pointInRegion requires.
  boxes.clear();
  for (const auto& p : blocked) boxes.push_back(geometry::gridBox(p));
}

// Only strictly inside is refused, so a point on the boundary, a touching placement, is allowed.
bool ForbiddenRegion::allows(const GridPoint& p) const { return pointInRegion(p, blocked, boxes) != 1; }

bool ForbiddenRegion::clearOfPieces(const GridPoint& p) const { return !slits.insideAny(p); }

// Slit candidates are tested only against the slit pieces, and candidates without checkRegion, the
// region's own vertices, pass untested.
bool mayBeFree(const Candidate& c, const ForbiddenRegion& region) {
  if (c.onSlit) return region.clearOfPieces(c.at);
  return !c.checkRegion || region.allows(c.at);
}

std::vector<Candidate> freeCandidates(const GridBox& band, const ForbiddenRegion& region) {
  if (band.minX > band.maxX || band.minY > band.maxY) return {};
  auto inBand = [&](const GridPoint& p) {
    return p.X >= band.minX && p.X <= band.maxX && p.Y >= band.minY && p.Y <= band.maxY;
  };
  std::vector<Candidate> out;
  // The region's vertices lie on its boundary, never strictly inside.
  for (const auto& poly : region.blocked)
    for (const auto& p : poly)
      if (inBand(p)) out.push_back({p, false});
  const auto& slitPoints = region.slits.points();
  // lower_bound needs the slit points sorted by Y; the walk stops once past band.maxY.
  const auto firstInBand = std::lower_bound(slitPoints.begin(), slitPoints.end(), band.minY,
                                            [](const GridPoint& p, ClipperLib::cInt y) { return p.Y < y; });
  for (auto p = firstInBand; p != slitPoints.end() && p->Y <= band.maxY; ++p)
    if (inBand(*p)) out.push_back({*p, false, true});
  std::vector<GridPoint> others{
      {band.minX, band.minY}, {band.maxX, band.minY}, {band.minX, band.maxY}, {band.maxX, band.maxY}};
  // Where a segment crosses one of the band's edges: both grid neighbours of
  // the crossing, as one of them lies on the free side.
  auto crossings = [&](const GridPoint& u, const GridPoint& v, std::vector<GridPoint>& into) {
    // Skipped when both ends lie on one side of the edge or the segment runs parallel to it.
    // u=(0,0), v=(10,5) crossing x=3 gives t=0.3 and w=1.5, so (3,1) and (3,2) are both added.
    const auto atEdge = [&](auto along, auto across, ClipperLib::cInt at, auto make) {
      if ((across(u) < at) == (across(v) < at) || across(u) == across(v)) return;
      const double t = double(at - across(u)) / double(across(v) - across(u));
      const double w = double(along(u)) + t * double(along(v) - along(u));
      into.push_back(make(static_cast<ClipperLib::cInt>(std::floor(w)), at));
      into.push_back(make(static_cast<ClipperLib::cInt>(std::ceil(w)), at));
    };
    auto getX = [](const GridPoint& p) { return p.X; };
    auto getY = [](const GridPoint& p) { return p.Y; };
    for (ClipperLib::cInt x : {band.minX, band.maxX})
      atEdge(getY, getX, x, [](ClipperLib::cInt w, ClipperLib::cInt at) { return GridPoint{at, w}; });
    for (ClipperLib::cInt y : {band.minY, band.maxY})
      atEdge(getX, getY, y, [](ClipperLib::cInt w, ClipperLib::cInt at) { return GridPoint{w, at}; });
  };
  for (const auto& poly : region.blocked)
    for (size_t i = 0, n = poly.size(); i < n; ++i) crossings(poly[i], poly[i + 1 == n ? 0 : i + 1], others);
  // A slit may run on beyond the band.
  std::vector<GridPoint> slitCrossings;
  // Slit crossings count only inside the band, as slit candidates; region crossings go into
  // others, which are clamped and checked against the region.
  for (const Slit& sl : region.slits.slits()) crossings(sl.a, sl.b, slitCrossings);
  for (const GridPoint& p : slitCrossings)
    if (inBand(p)) out.push_back({p, false, true});
  for (auto p : others) {
    p.X = std::clamp(p.X, band.minX, band.maxX);
    p.Y = std::clamp(p.Y, band.minY, band.maxY);
    out.push_back({p, true});
  }
  std::sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
    if (a.at.Y != b.at.Y) return a.at.Y < b.at.Y;
    if (a.at.X != b.at.X) return a.at.X < b.at.X;
    // Of repeats, the one checked least: a vertex, then a slit's point.
    return std::tie(a.checkRegion, a.onSlit) < std::tie(b.checkRegion, b.onSlit);
  });
  // unique keeps the first of each run of equal positions, which the sort made the one checked
  // least.
  out.erase(std::unique(out.begin(), out.end(),
                        [](const Candidate& a, const Candidate& b) { return a.at == b.at; }),
            out.end());
  return out;
}

}  // namespace sm::nesting
