// Coinciding ranges of two segments and the raw cutting paths of a layout.
#include "sheetmetal/sheet/cutting_paths.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "sheetmetal/merge_sort.hpp"
#include "sheetmetal/radian_tolerances.hpp"

namespace sm::sheet {
namespace {

// The middle of an arc piece counts as inside another arc this far past its sweep.

double checkedTolerance(double t) {
  // Returns the tolerance unchanged so callers can check it inline.
  if (!std::isfinite(t) || t <= 0) throw GeometryError(TOLERANCE_ERROR);
  return t;
}

// Perpendicular distance of p from the line through a with unit direction u.
double lineDistance(Point p, Point a, double ux, double uy) {
  // The cross product with a unit direction gives the distance, so u must have length 1.
  return std::fabs((p.x - a.x) * uy - (p.y - a.y) * ux);
}

bool within(double angle, const ArcInfo& b) {
  // Measures from b's start in b's turning direction and allows ON_SWEEP_RAD of slack past the
  // sweep.
  return positiveAngle(b.direction * (angle - b.start)) <= b.sweep + ON_SWEEP_RAD;
}

PathSegment piece(const PathSegment& s, double lo, double hi) {
  PathSegment p = s;
  // Whole ends stay exact so chains keep meeting where they met.
  if (lo > 0) p.start = along(s, lo);
  if (hi < 1) p.end = along(s, hi);
  return p;
}

// The box is cached so edges far from a segment are skipped cheaply.
struct Edge {
  PathSegment segment;
  Bounds box;
};

// What is left of `pieces` after removing what coincides with `edge`.
std::vector<PathSegment> subtract(const std::vector<PathSegment>& pieces, const Edge& edge,
                                  double tolerance) {
  std::vector<PathSegment> out;
  for (const auto& p : pieces) {
    std::vector<Range> ranges = overlappingRanges(p, edge.segment, tolerance);
    if (ranges.empty()) {
      out.push_back(p);
      continue;
    }
    // Ranges are sorted, and from jumps past each range. Overlapping ranges therefore merge:
    // [0.2,0.4] and [0.3,0.6] keep [0,0.2] and [0.6,1].
    stableMergeSort(ranges, [](const Range& a, const Range& b) { return a.lo < b.lo; });
    const double length = segmentLength(p);
    double from = 0;
    auto keep = [&](double lo, double hi) {
      // A sliver no longer than the tolerance coincides with the edge too.
      if ((hi - lo) * length > tolerance) out.push_back(piece(p, lo, hi));
    };
    for (const auto& r : ranges) {
      if (r.lo > from) keep(from, r.lo);
      from = std::max(from, r.hi);
    }
    if (from < 1) keep(from, 1);
  }
  return out;
}

struct PartEdges {
  Bounds box;
  std::vector<Edge> edges;
};

// An empty order returns the parts unchanged. Parts not named in the order rank last and keep
// layout order; if an id is repeated, its first rank wins.
std::vector<PlacedPart> partsInOrder(const PartLayout& layout, const std::vector<std::string>& order) {
  std::vector<PlacedPart> parts = layout.placed ? layout.placed() : std::vector<PlacedPart>{};
  if (order.empty()) return parts;
  std::map<std::string, size_t> rank;
  for (size_t i = 0; i < order.size(); ++i) rank.emplace(order[i], i);
  // Ranks are looked up once and the parts moved once: a part carries all
  // its entities, too much to copy at every step of the sort.
  std::vector<std::pair<size_t, size_t>> ranked;  // (rank, index)
  for (size_t i = 0; i < parts.size(); ++i) {
    auto it = rank.find(parts[i].id);
    ranked.emplace_back(it == rank.end() ? order.size() : it->second, i);
  }
  stableMergeSort(ranked, [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<PlacedPart> sorted;
  sorted.reserve(parts.size());
  for (const auto& [r, i] : ranked) sorted.push_back(std::move(parts[i]));
  return sorted;
}

}  // namespace

// Inclusive Euclidean distance.
bool near(Point a, Point b, double tolerance) { return std::hypot(a.x - b.x, a.y - b.y) <= tolerance; }

Bounds segmentBox(const PathSegment& s) {
  Bounds b{std::min(s.start.x, s.end.x),
           std::min(s.start.y, s.end.y),
           std::max(s.start.x, s.end.x),
           std::max(s.start.y, s.end.y),
           0,
           0};
  // Adds each axis extreme the sweep passes through. A counterclockwise half arc from 0° to 180°
  // about the origin reaches (0, r), so maxY is r although both ends lie at y=0.
  if (s.isArc()) {
    const ArcInfo info = arcInfo(s);
    for (int k = 0; k < 4; ++k) {
      const double axis = k * PI / 2;
      if (positiveAngle(info.direction * (axis - info.start)) > info.sweep + ON_SWEEP_RAD) continue;
      const double x = s.center->x + info.radius * std::cos(axis),
                   y = s.center->y + info.radius * std::sin(axis);
      b.minX = std::min(b.minX, x), b.maxX = std::max(b.maxX, x);
      b.minY = std::min(b.minY, y), b.maxY = std::max(b.maxY, y);
    }
  }
  b.width = b.maxX - b.minX;
  b.height = b.maxY - b.minY;
  return b;
}

Bounds unite(const Bounds& a, const Bounds& b) {
  Bounds u{std::min(a.minX, b.minX),
           std::min(a.minY, b.minY),
           std::max(a.maxX, b.maxX),
           std::max(a.maxY, b.maxY),
           0,
           0};
  u.width = u.maxX - u.minX;
  u.height = u.maxY - u.minY;
  return u;
}

Bounds pathBox(const std::vector<PathSegment>& segments) {
  // No segments give a default Bounds.
  if (segments.empty()) return Bounds{};
  Bounds b = segmentBox(segments.front());
  for (size_t i = 1; i < segments.size(); ++i) b = unite(b, segmentBox(segments[i]));
  return b;
}

// An inclusive overlap test, with each box widened by margin.
bool boxesTouch(const Bounds& a, const Bounds& b, double margin) {
  return a.minX <= b.maxX + margin && b.minX <= a.maxX + margin && a.minY <= b.maxY + margin &&
         b.minY <= a.maxY + margin;
}

std::vector<PathSegment> reversedSegments(const std::vector<PathSegment>& segments) {
  std::vector<PathSegment> out(segments.rbegin(), segments.rend());
  for (auto& s : out) {
    std::swap(s.start, s.end);
    // Flipping clockwise makes an arc trace the same curve backwards.
    if (s.isArc()) s.clockwise = !s.clockwise;
  }
  return out;
}

// Lines add shoelace terms; arcs add their chord term about the centre plus r² times the signed
// sweep. The absolute value makes winding irrelevant. For example, the square
// (0,0),(1,0),(1,1),(0,1) sums to 2, giving area 1.
double enclosedArea(const std::vector<PathSegment>& segments) {
  double sum = 0;
  for (const auto& s : segments) {
    if (!s.isArc()) {
      sum += s.start.x * s.end.y - s.end.x * s.start.y;
      continue;
    }
    const ArcInfo info = arcInfo(s);
    const Point c = *s.center;
    sum += c.x * (s.end.y - s.start.y) - c.y * (s.end.x - s.start.x) +
           info.radius * info.radius * info.sweep * info.direction;
  }
  return std::fabs(sum) / 2;
}

std::optional<Range> lineOverlap(const PathSegment& a, const PathSegment& b, double tolerance) {
  checkedTolerance(tolerance);
  if (a.isArc() || b.isArc()) return std::nullopt;
  const double L = std::hypot(a.end.x - a.start.x, a.end.y - a.start.y);
  if (L <= tolerance) return std::nullopt;
  const double ux = (a.end.x - a.start.x) / L, uy = (a.end.y - a.start.y) / L;
  if (lineDistance(b.start, a.start, ux, uy) > tolerance || lineDistance(b.end, a.start, ux, uy) > tolerance)
    return std::nullopt;
  // Projects b's ends onto a as fractions of a's length. For a from (0,0) to (10,0) and b from
  // (8,0) to (15,0), the fractions are 0.8 and 1.5, which clip to [0.8, 1].
  const double t0 = ((b.start.x - a.start.x) * ux + (b.start.y - a.start.y) * uy) / L;
  const double t1 = ((b.end.x - a.start.x) * ux + (b.end.y - a.start.y) * uy) / L;
  const Range r{std::max(0.0, std::min(t0, t1)), std::min(1.0, std::max(t0, t1))};
  if ((r.hi - r.lo) * L <= tolerance) return std::nullopt;
  return r;
}

std::vector<Range> overlappingRanges(const PathSegment& a, const PathSegment& b, double tolerance) {
  checkedTolerance(tolerance);
  // A line and an arc reach lineOverlap, which returns nothing for arcs, so only line–line and
  // arc–arc pairs overlap.
  if (!a.isArc() || !b.isArc()) {
    auto r = lineOverlap(a, b, tolerance);
    return r ? std::vector<Range>{*r} : std::vector<Range>{};
  }
  const ArcInfo ia = arcInfo(a), ib = arcInfo(b);
  if (!near(*a.center, *b.center, tolerance) || std::fabs(ia.radius - ib.radius) > tolerance) return {};
  const double length = ia.radius * ia.sweep;
  if (length <= tolerance) return {};
  const double bEnd = ib.start + ib.direction * ib.sweep;
  std::vector<double> cuts{0, 1};
  for (double angle : {ib.start, bEnd}) {
    for (int k = -2; k <= 2; ++k) {
      // Trying k from -2 to 2 finds b's end angles even when they differ from a's by whole turns.
      const double t = (angle + TAU * k - ia.start) / (ia.direction * ia.sweep);
      if (t > 0 && t < 1) cuts.push_back(t);
    }
  }
  stableMergeSort(cuts, [](double x, double y) { return x < y; });
  std::vector<Range> out;
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    const double lo = cuts[i], hi = cuts[i + 1];
    if ((hi - lo) * length <= tolerance) continue;
    // Pieces are tested at their midpoint. The ranges come out ascending and are not merged.
    if (within(ia.start + ia.direction * ia.sweep * (lo + hi) / 2, ib)) out.push_back({lo, hi});
  }
  return out;
}

std::vector<CutPath> cuttingPaths(const PartLayout& layout, const CuttingConfig& config) {
  // Without commonEdge, only geometric coincidence counts.
  const double tolerance = checkedTolerance(
      config.commonEdge ? config.commonEdgeTolerance.value_or(COMMON_EDGE_TOLERANCE) : COINCIDENT_MM);
  std::vector<CutPath> out;
  std::vector<PartEdges> done;
  for (const PlacedPart& part : partsInOrder(layout, config.partOrder)) {
    PartEdges mine{part.bounds ? *part.bounds : bounds(part.entities), {}};
    // Pointers into done stay valid because done grows only after the part is finished.
    std::vector<const PartEdges*> neighbours;
    if (config.commonEdge)
      for (const auto& other : done)
        if (boxesTouch(other.box, mine.box, tolerance)) neighbours.push_back(&other);
    for (const SheetEntity& entity : part.entities) {
      // Only CUT entities give up shared edges; every other layer is output whole.
      const bool shared = config.commonEdge && entity.layer == "CUT";
      CutPath current{part.id, entity.layer, {}, std::nullopt, std::nullopt};
      auto flush = [&] {
        if (!current.segments.empty())
          out.push_back(
              {current.partId, current.layer, std::move(current.segments), std::nullopt, std::nullopt});
        current.segments.clear();
      };
      auto append = [&](const PathSegment& k) {
        // A piece that does not start where the last one ended opens a new path.
        if (!current.segments.empty() && !near(k.start, current.segments.back().end)) flush();
        current.segments.push_back(k);
      };
      for (const PathSegment& s : segments(entity)) {
        if (!shared) {
          append(s);
          continue;
        }
        std::vector<PathSegment> kept{s};
        const Bounds box = segmentBox(s);
        auto against = [&](const std::vector<Edge>& edges) {
          for (const Edge& e : edges)
            if (!kept.empty() && boxesTouch(box, e.box, tolerance)) kept = subtract(kept, e, tolerance);
        };
        // Earlier neighbours are checked first, so a shared edge is cut by the part that comes
        // first in order.
        for (const PartEdges* other : neighbours) against(other->edges);
        // Checking the part's own earlier edges means a doubled line within one part is also cut
        // once.
        against(mine.edges);
        for (const PathSegment& k : kept) mine.edges.push_back(Edge{k, segmentBox(k)});
        for (const PathSegment& k : kept) append(k);
      }
      flush();
    }
    done.push_back(std::move(mine));
  }
  return out;
}

}  // namespace sm::sheet
