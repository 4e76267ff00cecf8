/*
 * Finds slits: stretches where edges of two different grid polygons lie on one line, run opposite
 * ways and share more than a point. It also keeps the grid points where slits end or where polygon
 * edges cross them. SlitIndex::add files each edge of a new piece under its line, found through an
 * open-addressed table whose slots lead to singly linked, newest-first lists in edges_, and
 * compares the edge with the older edges on that list before joining it. New slits are then met
 * against all pieces, older slits only against the new ones, and the points found are merged into
 * the sorted, unique points_. insideAny tells whether a point lies strictly inside any filed
 * piece, and steps_ counts the edges and vertices handled.
 */
#include "sheetmetal/nesting/slits.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "sheetmetal/nesting/outlines.hpp"

namespace sm::nesting {
namespace {

using geometry::GridBox;
using geometry::GridPath;
using geometry::GridPaths;
using geometry::GridPoint;
using LineEdge = SlitIndex::LineEdge;
using Wide = __int128;

// Binary: no divisions, which a line's direction would otherwise cost most of its filing.
ClipperLib::cInt gcdOf(ClipperLib::cInt a, ClipperLib::cInt b) {
  auto u = static_cast<unsigned long long>(a < 0 ? -a : a), v = static_cast<unsigned long long>(b < 0 ? -b : b);
  if (u == 0) return static_cast<ClipperLib::cInt>(v);
  if (v == 0) return static_cast<ClipperLib::cInt>(u);
  // Example gcd(12, 18): the shift is 1, u becomes 3, v reduces 9, then 6 and 3, then 3 and 0, and
  // the result is 3 << 1 = 6.
  const int shift = __builtin_ctzll(u | v);
  u >>= __builtin_ctzll(u);
  do {
    v >>= __builtin_ctzll(v);
    if (u > v) std::swap(u, v);
    v -= u;
  } while (v != 0);
  return static_cast<ClipperLib::cInt>(u << shift);
}

// An edge as it is filed: its line, its stretch along it and its points.
struct FreshEdge {
  ClipperLib::cInt nx, ny;
  Wide offset, from, to;
  GridPoint start, end;  // the points at `from` and `to`
  bool forward;          // whether the edge runs along the direction
  size_t piece;
};

std::optional<FreshEdge> lineEdgeOf(const GridPoint& u, const GridPoint& v, size_t piece) {
  ClipperLib::cInt dx = v.X - u.X, dy = v.Y - u.Y;
  if (dx == 0 && dy == 0) return std::nullopt;
  // Axis-parallel edges skip gcdOf; dividing by g reduces the direction, so every collinear edge
  // gets the same (nx, ny) once it is flipped forward.
  const ClipperLib::cInt g = dx == 0 ? (dy < 0 ? -dy : dy) : dy == 0 ? (dx < 0 ? -dx : dx) : gcdOf(dx, dy);
  dx /= g, dy /= g;
  const bool forward = dx > 0 || (dx == 0 && dy > 0);
  if (!forward) dx = -dx, dy = -dy;
  // In 64 bits where every factor allows it, else in 128.
  const auto small = geometry::multipliesIn64;
  const bool narrow = small(dx) && small(dy) && small(u.X) && small(u.Y) && small(v.X) && small(v.Y);
  const auto sum = [narrow](ClipperLib::cInt a, ClipperLib::cInt b, ClipperLib::cInt c, ClipperLib::cInt d) {
    return narrow ? Wide(a * b + c * d) : Wide(a) * b + Wide(c) * d;
  };
  // dx*Y - dy*X is the same for every point of the line, so it names the line; tu and tv are
  // positions along it.
  const Wide offset = sum(dx, u.Y, -dy, u.X);
  const Wide tu = sum(dx, u.X, dy, u.Y), tv = sum(dx, v.X, dy, v.Y);
  // from < to always holds. Example: u=(0,0), v=(-4,-6) reduces to (2,3) after flipping, giving
  // from=-26 at v and to=0 at u, with forward false.
  return forward ? FreshEdge{dx, dy, offset, tu, tv, u, v, true, piece}
                 : FreshEdge{dx, dy, offset, tv, tu, v, u, false, piece};
}

unsigned long long mixed(unsigned long long x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Mixes nx, ny and both halves of the 128-bit offset, so lines differing only in the offset's high
// half still spread.
unsigned long long lineHash(ClipperLib::cInt nx, ClipperLib::cInt ny, Wide offset) {
  const auto o = static_cast<unsigned __int128>(offset);
  return mixed(mixed(mixed(static_cast<unsigned long long>(nx)) ^ static_cast<unsigned long long>(ny)) ^
               static_cast<unsigned long long>(o) ^ mixed(static_cast<unsigned long long>(o >> 64)));
}

// The top bit of a filed vertex index carries the direction, so vertex indices must stay below it.
constexpr uint32_t FORWARD_BIT = 0x80000000U;

bool runsForward(const LineEdge& e) { return (e.vertex & FORWARD_BIT) != 0; }

Wide cross(const GridPoint& o, const GridPoint& a, const GridPoint& b) {
  return Wide(a.X - o.X) * (b.Y - o.Y) - Wide(a.Y - o.Y) * (b.X - o.X);
}

bool onSegment(const GridPoint& p, const GridPoint& a, const GridPoint& b) {
  return cross(a, b, p) == 0 && std::min(a.X, b.X) <= p.X && p.X <= std::max(a.X, b.X) &&
         std::min(a.Y, b.Y) <= p.Y && p.Y <= std::max(a.Y, b.Y);
}

GridBox boxOf(const Slit& s) {
  return {std::min(s.a.X, s.b.X), std::min(s.a.Y, s.b.Y), std::max(s.a.X, s.b.X), std::max(s.a.Y, s.b.Y)};
}

// Where segment cd meets the slit: the grid points at and round the meeting point.
void meetings(const Slit& s, const GridPoint& c, const GridPoint& d, std::vector<GridPoint>& out) {
  // denom is zero for parallel segments; then only the endpoints c and d that lie on the slit are
  // kept.
  const Wide denom = Wide(s.b.X - s.a.X) * (d.Y - c.Y) - Wide(s.b.Y - s.a.Y) * (d.X - c.X);
  if (denom == 0) {
    for (const GridPoint& p : {c, d})
      if (onSegment(p, s.a, s.b)) out.push_back(p);
    return;
  }
  // along/denom and across/denom are the meeting's positions on the slit and on cd. Both must lie
  // in [0, 1], tested sign-aware on the integer numerators.
  const Wide along = Wide(c.X - s.a.X) * (d.Y - c.Y) - Wide(c.Y - s.a.Y) * (d.X - c.X);
  const Wide across = Wide(c.X - s.a.X) * (s.b.Y - s.a.Y) - Wide(c.Y - s.a.Y) * (s.b.X - s.a.X);
  const Wide lo = denom > 0 ? Wide(0) : denom, hi = denom > 0 ? denom : Wide(0);
  if (along < lo || along > hi || across < lo || across > hi) return;
  const double t = static_cast<double>(along) / static_cast<double>(denom);
  const double x = static_cast<double>(s.a.X) + t * static_cast<double>(s.b.X - s.a.X);
  const double y = static_cast<double>(s.a.Y) + t * static_cast<double>(s.b.Y - s.a.Y);
  // Up to four floor and ceil corners are added. When the meeting point is integral they repeat,
  // and the later sort and unique remove the copies.
  for (double gx : {std::floor(x), std::ceil(x)})
    for (double gy : {std::floor(y), std::ceil(y)})
      out.push_back({static_cast<ClipperLib::cInt>(gx), static_cast<ClipperLib::cInt>(gy)});
}

// Where edges of `piece` meet the slit.
void meetings(const Slit& s, const GridBox& slitBox, const GridPaths& piece, std::vector<GridPoint>& out) {
  for (const GridPath& path : piece)
    for (size_t i = 0, n = path.size(); i < n; ++i) {
      // Closed paths: the last vertex pairs with the first.
      const GridPoint &c = path[i], &d = path[i + 1 == n ? 0 : i + 1];
      const GridBox edgeBox{std::min(c.X, d.X), std::min(c.Y, d.Y), std::max(c.X, d.X), std::max(c.Y, d.Y)};
      if (boxesMeet(edgeBox, slitBox)) meetings(s, c, d, out);
    }
}

bool lowerLeft(const GridPoint& p, const GridPoint& q) { return p.Y != q.Y ? p.Y < q.Y : p.X < q.X; }

// A table slot: the hash's high half tags the line, which its low half names.
unsigned long long slotOf(unsigned long long hash, uint32_t line) { return (hash & ~0xffffffffULL) | line; }

uint32_t lineIn(unsigned long long slot) { return static_cast<uint32_t>(slot); }

// Merges sorted `found` into `points` (sorted and unique already) without a
// second array: from the back, into the room made at the end.
void mergeIntoPoints(std::vector<GridPoint>& points, const std::vector<GridPoint>& found) {
  size_t i = points.size(), j = found.size(), k = i + j;
  points.resize(k);
  while (j > 0) points[--k] = i > 0 && lowerLeft(found[j - 1], points[i - 1]) ? points[--i] : found[--j];
  points.erase(std::unique(points.begin(), points.end()), points.end());
}

}  // namespace

void SlitIndex::slot(unsigned long long hash, uint32_t line) {
  // Linear probing relies on lines_.size() being a power of two, which the 64-and-doubling growth
  // keeps. Only a rehash calls this, when a free slot is certain.
  const size_t mask = lines_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask)
    if (lineIn(lines_[i]) == 0) {
      lines_[i] = slotOf(hash, line);
      return;
    }
}

uint32_t& SlitIndex::headOf(ClipperLib::cInt nx, ClipperLib::cInt ny, Wide offset) {
  const unsigned long long hash = lineHash(nx, ny, offset);
  // Grows before the table would pass half full, starting at 64, and refiles every known line
  // under its 1-based number.
  if (2 * (lineKeys_.size() + 1) > lines_.size()) {
    lines_.assign(std::max<size_t>(64, 2 * lines_.size()), 0);
    for (size_t k = 0; k < lineKeys_.size(); ++k) slot(lineKeys_[k].hash, static_cast<uint32_t>(k + 1));
  }
  const size_t mask = lines_.size() - 1;
  const unsigned long long tag = slotOf(hash, 0);
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const unsigned long long s = lines_[i];
    if (lineIn(s) == 0) {
      lineKeys_.push_back({nx, ny, offset, hash, 0});
      lines_[i] = slotOf(hash, static_cast<uint32_t>(lineKeys_.size()));
      // The returned head is a reference into lineKeys_ and is valid only until the next call adds
      // a line.
      return lineKeys_.back().head;
    }
    if (slotOf(s, 0) != tag) continue;
    Line& known = lineKeys_[lineIn(s) - 1];
    if (known.nx == nx && known.ny == ny && known.offset == offset) return known.head;
  }
}

GridPoint SlitIndex::pointOf(const LineEdge& e, bool end) const {
  const GridPath& path = pieces_[e.piece][e.path];
  const size_t i = e.vertex & ~FORWARD_BIT;
  // For a forward edge, the end is vertex i+1 (wrapping); for a backward one it is vertex i,
  // matching FreshEdge's start and end.
  const bool second = end == runsForward(e);
  return path[second ? (i + 1 == path.size() ? 0 : i + 1) : i];
}

void SlitIndex::add(std::vector<GridPaths> pieces, const GridBox& clip) {
  if (pieces.empty()) return;
  const size_t firstNew = pieces_.size();
  const size_t oldSlits = slits_.size();
  // A new edge against every edge of its line filed before it, newest
  // first: of an older polygon, or of a new one met before it. Two edges
  // make a slit where they run opposite ways, so their filled sides face,
  // and share more than a point.
  for (GridPaths& piece : pieces) {
    const size_t k = pieces_.size();
    for (size_t p = 0; p < piece.size(); ++p) {
      const GridPath& path = piece[p];
      for (size_t i = 0, n = path.size(); i < n; ++i) {
        const GridPoint &u = path[i], &v = path[i + 1 == n ? 0 : i + 1];
        // Only the clip's Y range is tested; edges wholly above or below it are not filed.
        if (std::max(u.Y, v.Y) < clip.minY || std::min(u.Y, v.Y) > clip.maxY) continue;
        const std::optional<FreshEdge> e = lineEdgeOf(u, v, k);
        if (!e) continue;
        steps_.filed += 1;
        uint32_t& head = headOf(e->nx, e->ny, e->offset);
        for (uint32_t f = head; f != 0; f = edges_[f - 1].next) {
          const LineEdge& other = edges_[f - 1];
          if (other.piece == k || runsForward(other) == e->forward) continue;
          // Edges that overlap by a point or not at all make no slit.
          if (std::min(e->to, other.to) <= std::max(e->from, other.from)) continue;
          // The slit runs from the later start to the earlier end. Example: e spans 0..10 and
          // other spans 4..14, so the slit runs from other's point at 4 to e's end at 10.
          slits_.push_back({other.from > e->from ? pointOf(other, false) : e->start,
                            other.to < e->to ? pointOf(other, true) : e->end});
        }
        edges_.push_back({e->from, e->to, static_cast<uint32_t>(k), static_cast<uint32_t>(p),
                          static_cast<uint32_t>(i) | (e->forward ? FORWARD_BIT : 0), head});
        // Heads and next links are 1-based indices into edges_, with 0 ending a list.
        head = static_cast<uint32_t>(edges_.size());
      }
    }
    boxes_.push_back(geometry::gridBox(piece));
    pieces_.push_back(std::move(piece));
  }
  std::vector<GridPoint> found;
  for (size_t i = 0; i < slits_.size(); ++i) {
    const Slit& s = slits_[i];
    const GridBox box = boxOf(s);
    const bool isNew = i >= oldSlits;
    if (isNew) found.insert(found.end(), {s.a, s.b});
    // Old slits are met only against pieces added in this call, so each slit and piece pair is
    // examined once across calls.
    for (size_t k = isNew ? 0 : firstNew; k < pieces_.size(); ++k)
      if (boxesMeet(boxes_[k], box)) {
        meetings(s, box, pieces_[k], found);
        for (const GridPath& path : pieces_[k]) steps_.read += static_cast<double>(path.size());
      }
  }
  if (found.empty()) return;
  std::sort(found.begin(), found.end(), lowerLeft);
  mergeIntoPoints(points_, found);
}

bool SlitIndex::insideAny(const GridPoint& p) const {
  for (size_t k = 0; k < pieces_.size(); ++k) {
    const GridBox& b = boxes_[k];
    // Points on or outside a piece's box are skipped at once, since they cannot be strictly inside
    // it.
    if (p.X <= b.minX || p.X >= b.maxX || p.Y <= b.minY || p.Y >= b.maxY) continue;
    bool inside = false;
    for (const GridPath& path : pieces_[k]) {
      steps_.read += static_cast<double>(path.size());
      const int r = ClipperLib::PointInPolygon(p, path);
      // Clipper's PointInPolygon returns -1 on the boundary, and a boundary point counts as not
      // inside that piece.
      if (r < 0) {
        inside = false;
        break;
      }
      // Even-odd over the piece's paths, so a point inside a hole cancels out.
      inside = inside != (r == 1);
    }
    if (inside) return true;
  }
  return false;
}

}  // namespace sm::nesting
