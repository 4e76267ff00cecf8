#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "sheetmetal/geometry/contour_contact.hpp"
#include "sheetmetal/nesting/contour_polygon.hpp"
#include "sheetmetal/nesting/cut_check_order.hpp"
#include "sheetmetal/nesting/layout_checks.hpp"
#include "sheetmetal/nesting/nesting_error.hpp"
#include "sheetmetal/nesting/outlines.hpp"
#include "sheetmetal/number_text.hpp"
#include "sheetmetal/sheet/mm_tolerances.hpp"

namespace sm::nesting {
namespace {

using geometry::GridBox;
using geometry::GridPath;
using geometry::GridPaths;
using sheet::GeometryError;

constexpr double OPEN_CUT_MIN_LENGTH = 0.002;  // mm

std::string partText(const Json& id) { return id.is_string() ? id.get<std::string>() : id.dump(); }

// A point rounded to a millionth of a millimetre, as the duplicate check compares it.
struct GridKey {
  long long x = 0, y = 0;
  bool operator==(const GridKey&) const = default;
  bool operator<(const GridKey& o) const { return x != o.x ? x < o.x : y < o.y; }
};

GridKey pointKey(const sheet::Point& p) {
  return {static_cast<long long>(jsRound(p.x * 1e6)), static_cast<long long>(jsRound(p.y * 1e6))};
}

// One segment of one part by its ends in either direction, an arc also by its
// centre. Arcs alike in these are told apart by their middle points, found
// only then: most arcs share their ends and centre with no other.
struct EdgeKey {
  size_t part = 0;
  GridKey a, b;
  bool arc = false;
  GridKey center;
  bool operator==(const EdgeKey&) const = default;
};

struct EdgeKeyHash {
  size_t operator()(const EdgeKey& k) const {
    size_t h = k.part * 0x9e3779b97f4a7c15ull + k.arc;
    for (long long v : {k.a.x, k.a.y, k.b.x, k.b.y, k.center.x, k.center.y})
      h = (h ^ static_cast<size_t>(v)) * 0x100000001b3ull + (h >> 29);
    return h;
  }
};

EdgeKey edgeKey(size_t part, const sheet::PathSegment& s) {
  EdgeKey key{part, pointKey(s.start), pointKey(s.end)};
  if (key.b < key.a) std::swap(key.a, key.b);
  if (!s.isArc()) return key;
  key.arc = true;
  key.center = pointKey(*s.center);
  return key;
}

constexpr size_t NO_EDGE = static_cast<size_t>(-1);

// A segment first met with its key and middle point, its middle point once
// asked for, and the next such segment with the same key.
struct FirstEdge {
  EdgeKey key;
  const sheet::PathSegment* segment;
  size_t path;
  std::optional<GridKey> middle;
  size_t next = NO_EDGE;

  GridKey middlePoint() {
    if (!middle) middle = pointKey(sheet::along(*segment, 0.5));
    return *middle;
  }
};

// The first edge of each key, in an open table of indexes into `edges`:
// no allocation per segment.
class FirstEdges {
 public:
  explicit FirstEdges(size_t most) {
    size_t size = 16;
    while (size < 2 * most) size *= 2;
    slots_.assign(size, NO_EDGE);
    edges.reserve(most);
  }

  // The index of the first edge with this edge's key; the edge itself,
  // added, when it is the first.
  size_t firstOf(const FirstEdge& edge) {
    const size_t mask = slots_.size() - 1;
    for (size_t at = EdgeKeyHash{}(edge.key) & mask;; at = (at + 1) & mask) {
      if (slots_[at] == NO_EDGE) {
        slots_[at] = edges.size();
        edges.push_back(edge);
        return slots_[at];
      }
      if (edges[slots_[at]].key == edge.key) return slots_[at];
    }
  }

  std::vector<FirstEdge> edges;

 private:
  std::vector<size_t> slots_;
};

// Well inside the sheet coordinates' range: an arc reaching no further has
// its middle point in range, so that point can wait until it is needed. Any
// other arc has it found at once, refused as before when out of range.
constexpr double MIDDLE_SURELY_IN_RANGE = 0.99e7;  // mm

bool middleSurelyInRange(const sheet::PathSegment& s) {
  const sheet::Point c = *s.center;
  const double r = std::hypot(s.start.x - c.x, s.start.y - c.y);
  return std::isfinite(r) && std::fabs(c.x) + r <= MIDDLE_SURELY_IN_RANGE &&
         std::fabs(c.y) + r <= MIDDLE_SURELY_IN_RANGE;
}

void refuseDuplicateEdges(const std::vector<sheet::CutPath>& paths, bool allowShared) {
  std::unordered_map<std::string, size_t> partIndex;
  size_t segmentCount = 0;
  for (const auto& p : paths) segmentCount += p.segments.size();
  FirstEdges first(segmentCount);
  std::vector<FirstEdge>& edges = first.edges;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (paths[i].layer != "CUT") continue;
    const std::string part = partText(paths[i].partId);
    const size_t partKey = partIndex.emplace(part, partIndex.size()).first->second;
    for (const auto& s : paths[i].segments) {
      FirstEdge edge{edgeKey(partKey, s), &s, i, std::nullopt};
      if (s.isArc() && !middleSurelyInRange(s)) edge.middlePoint();
      const size_t fresh = edges.size();
      size_t k = first.firstOf(edge), last = k;
      if (k == fresh) continue;
      while (k != NO_EDGE && s.isArc() && !(edges[k].middlePoint() == edge.middlePoint()))
        last = k, k = edges[k].next;
      if (k == NO_EDGE) {
        edges[last].next = edges.size();
        edges.push_back(edge);
        continue;
      }
      const bool seam = allowShared && edges[k].path != i && paths[i].closed.value_or(false) &&
                        paths[edges[k].path].closed.value_or(false);
      if (!seam) throw NestingError(DUPLICATE_EDGE + part);
    }
  }
}

bool isClosed(const sheet::CutPath& p) {
  if (p.closed) return *p.closed;
  if (p.segments.empty()) return false;
  const auto& a = p.segments.back().end;
  const auto& b = p.segments.front().start;
  return std::hypot(a.x - b.x, a.y - b.y) <= sheet::COINCIDENT_MM;
}

// Open cut sampled like a contour, its last end kept; a too-short one answers empty.
GridPath openCutLine(const std::vector<sheet::PathSegment>& segs) {
  long total = 1;
  std::vector<int> counts;
  for (const auto& s : segs) {
    int n = 1;
    if (s.isArc()) {
      const sheet::ArcInfo info = sheet::arcInfo(s);
      const double step = 2 * std::acos(std::max(-1.0, 1 - NEST_TOL / info.radius));
      const double c = std::max(1.0, std::ceil(info.sweep / step));
      if (!std::isfinite(c) || c > MAX_CONTOUR_POINTS) throw NestingError(OPEN_CUT_TOO_COMPLEX);
      n = static_cast<int>(c);
    }
    counts.push_back(n);
    total += n;
    if (total > MAX_CONTOUR_POINTS) throw NestingError(OPEN_CUT_TOO_COMPLEX);
  }
  GridPath line;
  auto add = [&](const sheet::PathSegment& s, double t) {
    sheet::Point p;
    try {
      p = sheet::along(s, t);
    } catch (const GeometryError&) {
      throw NestingError(OPEN_CUT_OUT_OF_RANGE);
    }
    if (std::fabs(p.x) > CONTOUR_LIMIT || std::fabs(p.y) > CONTOUR_LIMIT)
      throw NestingError(OPEN_CUT_OUT_OF_RANGE);
    const geometry::GridPoint g{geometry::toGrid(p.x), geometry::toGrid(p.y)};
    if (line.empty() || !(line.back() == g)) line.push_back(g);
  };
  for (size_t k = 0; k < segs.size(); ++k)
    for (int i = 0; i < counts[k]; ++i) add(segs[k], static_cast<double>(i) / counts[k]);
  if (!segs.empty()) add(segs.back(), 1);
  return line.size() < 2 ? GridPath{} : line;
}

double pathLength(const GridPaths& paths) {
  double sum = 0;
  for (const auto& p : paths)
    for (size_t i = 1; i < p.size(); ++i)
      sum += std::hypot(double(p[i].X - p[i - 1].X), double(p[i].Y - p[i - 1].Y));
  return sum / NEST_SCALE;
}

struct PartContours {
  std::string part;
  GridPaths polys;
  GridBox box;
};

// Closed cut contours grouped by part, parts in order of first appearance.
std::vector<PartContours> partContours(const std::vector<sheet::CutPath>& paths, ContourPolygons& contours) {
  std::vector<PartContours> parts;
  std::unordered_map<std::string, size_t> indexOf;
  for (size_t i = 0; i < paths.size(); ++i) {
    const sheet::CutPath& p = paths[i];
    if (p.layer != "CUT" || !isClosed(p)) continue;
    const std::string part = partText(p.partId);
    auto [it, fresh] = indexOf.emplace(part, parts.size());
    if (fresh) parts.push_back({part, {}, {}});
    parts[it->second].polys.push_back(contours.of(i, p.segments));
  }
  for (auto& g : parts) g.box = geometry::gridBox(g.polys);
  return parts;
}

// Index pairs (i < j, in ascending order) of boxes that may overlap: a sweep
// over the boxes sorted by their left edge, so far-apart parts are never paired.
std::vector<std::pair<size_t, size_t>> boxPairs(const std::vector<GridBox>& boxes) {
  std::vector<size_t> byLeft(boxes.size());
  for (size_t i = 0; i < byLeft.size(); ++i) byLeft[i] = i;
  std::stable_sort(byLeft.begin(), byLeft.end(),
                   [&](size_t a, size_t b) { return boxes[a].minX < boxes[b].minX; });
  std::vector<std::pair<size_t, size_t>> pairs;
  for (size_t k = 0; k < byLeft.size(); ++k) {
    const GridBox& a = boxes[byLeft[k]];
    for (size_t m = k + 1; m < byLeft.size() && boxes[byLeft[m]].minX <= a.maxX; ++m)
      if (boxesMeet(a, boxes[byLeft[m]]))
        pairs.emplace_back(std::min(byLeft[k], byLeft[m]), std::max(byLeft[k], byLeft[m]));
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

// Two contours of one part whose boundaries never meet are apart or one
// holds the other; either way no overlap is reported unless the held one is
// as large as its holder, so only the doubtful sizes go to the clip.
bool clearlyApartOrNested(const GridPaths& p, const GridPaths& q, double areaP, double areaQ) {
  if (p[0].empty() || q[0].empty() || geometry::boundariesMeet(p, q)) return false;
  const bool qInP = geometry::insideEvenOdd(q[0][0], p), pInQ = geometry::insideEvenOdd(p[0][0], q);
  if (!qInP && !pInQ) return true;
  return std::fabs(areaP - areaQ) > 2 * NEST_AREA_EPS && std::min(areaP, areaQ) > 2 * NEST_AREA_EPS;
}

void reportContoursWithinParts(const std::vector<PartContours>& parts, std::vector<OverlapEntry>& out) {
  for (const auto& g : parts) {
    std::vector<double> areas;
    std::vector<GridBox> boxes;
    for (const auto& poly : g.polys) {
      areas.push_back(polysArea({poly}));
      boxes.push_back(geometry::gridBox(poly));
    }
    for (const auto& [i, j] : boxPairs(boxes)) {
      if (!boxesOverlap(boxes[i], boxes[j])) continue;
      const double a = areas[i], b = areas[j];
      if (clearlyApartOrNested({g.polys[i]}, {g.polys[j]}, a, b)) continue;
      const double inter = overlapArea({g.polys[i]}, {g.polys[j]});
      if (inter > NEST_AREA_EPS &&
          (std::min(a, b) - inter > NEST_AREA_EPS || std::fabs(a - b) <= NEST_AREA_EPS))
        out.push_back({g.part, g.part, inter});
    }
  }
}

void reportPartsOverlapping(const std::vector<PartContours>& parts, std::vector<OverlapEntry>& out) {
  std::vector<GridBox> boxes;
  for (const auto& g : parts) boxes.push_back(g.box);
  for (const auto& [i, j] : boxPairs(boxes)) {
    if (!boxesOverlap(parts[i].box, parts[j].box)) continue;
    if (geometry::regionsApart(parts[i].polys, parts[i].box, parts[j].polys, parts[j].box)) continue;
    const double inter = overlapArea(parts[i].polys, parts[j].polys);
    if (inter > NEST_AREA_EPS) out.push_back({parts[i].part, parts[j].part, inter});
  }
}

void reportOpenCutsCrossing(const std::vector<sheet::CutPath>& paths, const std::vector<PartContours>& parts,
                            std::vector<OverlapEntry>& out) {
  for (const auto& p : paths) {
    if (p.layer != "CUT" || isClosed(p)) continue;
    const GridPath line = openCutLine(p.segments);
    if (line.empty()) continue;
    const std::string self = partText(p.partId);
    const GridBox lineBox = geometry::gridBox(line);
    for (const auto& g : parts) {
      if (g.part == self || !boxesMeet(lineBox, g.box)) continue;
      const double length = pathLength(geometry::clipOpenPaths({line}, g.polys, geometry::Fill::EvenOdd));
      if (length > OPEN_CUT_MIN_LENGTH) out.push_back({self, g.part, 0, true, length});
    }
  }
}

}  // namespace

std::vector<OverlapEntry> overlapReport(const std::vector<sheet::CutPath>& paths, bool allowSharedEdges) {
  ContourPolygons contours(paths.size());
  return overlapReport(paths, allowSharedEdges, contours);
}

// Both halves over one grouping of the contours by part.
std::vector<OverlapEntry> overlapReport(const std::vector<sheet::CutPath>& paths, bool allowSharedEdges,
                                        ContourPolygons& contours) {
  refuseDuplicateEdges(paths, allowSharedEdges);
  const std::vector<PartContours> parts = partContours(paths, contours);
  std::vector<OverlapEntry> out;
  reportContoursWithinParts(parts, out);
  reportPartsOverlapping(parts, out);
  reportOpenCutsCrossing(paths, parts, out);
  return out;
}

std::vector<OverlapEntry> overlapWithinParts(const std::vector<sheet::CutPath>& paths, bool allowSharedEdges,
                                             ContourPolygons& contours) {
  refuseDuplicateEdges(paths, allowSharedEdges);
  std::vector<OverlapEntry> out;
  reportContoursWithinParts(partContours(paths, contours), out);
  return out;
}

std::vector<OverlapEntry> overlapBetweenParts(const std::vector<sheet::CutPath>& paths,
                                              ContourPolygons& contours) {
  const std::vector<PartContours> parts = partContours(paths, contours);
  std::vector<OverlapEntry> out;
  reportPartsOverlapping(parts, out);
  reportOpenCutsCrossing(paths, parts, out);
  return out;
}

}  // namespace sm::nesting
