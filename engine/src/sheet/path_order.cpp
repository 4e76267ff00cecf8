// Cutting order: one component set after the other, inner cuts before the
// outline, and each cut started near where the previous one ended.
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "path_stitching.hpp"
#include "sheetmetal/merge_sort.hpp"
#include "sheetmetal/sheet/mm_tolerances.hpp"

namespace sm::sheet {
namespace {

constexpr double SIDE_TOLERANCE = 0.01;  // mm: a path reaching its part box side

// x = -1 for a right corner, y = -1 for a top corner.
struct Direction {
  // The default {1, 1} is bottom-left: ascending x and ascending y.
  int x = 1, y = 1;
};

Direction directionOf(std::optional<Corner> c) {
  // With no corner the bottom-left direction is used, though orderedPaths then ranks without
  // distance.
  switch (c.value_or(Corner::BottomLeft)) {
    case Corner::BottomRight:
      return {-1, 1};
    case Corner::TopLeft:
      return {1, -1};
    case Corner::TopRight:
      return {-1, -1};
    default:
      return {1, 1};
  }
}

Point cornerPoint(const Bounds& b, Direction d) {
  // Picks the box corner for the direction; for example {-1, 1} gives (maxX, minY), the
  // bottom-right.
  return {d.x == -1 ? b.maxX : b.minX, d.y == -1 ? b.maxY : b.minY};
}

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

struct Ranked {
  Bounds box;
  double distance = 0;
  size_t index = 0;
};

// Distance (when it counts), then rows by minY, then columns by minX, then index.
bool before(const Ranked& a, const Ranked& b, bool byDistance, Direction d) {
  // Distances closer than ROUNDING_MM count as equal and fall through to the row and column keys,
  // so tiny differences in distance cannot override the grid order.
  if (byDistance && std::fabs(a.distance - b.distance) > ROUNDING_MM) return a.distance < b.distance;
  // For a top corner (y = -1), higher rows come first; likewise, right corners take higher columns
  // first.
  if (a.box.minY != b.box.minY) return d.y == -1 ? a.box.minY > b.box.minY : a.box.minY < b.box.minY;
  if (a.box.minX != b.box.minX) return d.x == -1 ? a.box.minX > b.box.minX : a.box.minX < b.box.minX;
  return a.index < b.index;
}

// The set is componentInstanceId as text: a string is used as is, another value is dumped (7
// becomes "7"). A non-object source or a null or absent key gives the part's own id, so the part
// forms a set of one.
std::string setOfSource(const nlohmann::json& source, const std::string& id) {
  if (!source.is_object()) return id;
  const auto it = source.find("componentInstanceId");
  if (it == source.end() || it->is_null()) return id;
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// The stored part's source through the layout's lookup; a failing lookup is none.
nlohmann::json lookedUpSource(const PartLayout& layout, const std::string& id) {
  // With no lookup function, or when it returns nothing or throws, the result is null, and the
  // part stands alone.
  if (!layout.part) return nullptr;
  try {
    const auto p = layout.part(id);
    return p ? p->source : nlohmann::json();
  } catch (...) {
    return nullptr;
  }
}

// Stored bounds win; otherwise the box is computed from the part's entities.
Bounds partBox(const PlacedPart& p) { return p.bounds ? *p.bounds : bounds(p.entities); }

std::vector<std::string> positionalOrder(const PartLayout& layout, const std::vector<PlacedPart>& parts,
                                         bool byDistance, Direction d) {
  // An empty list returns early; the loop below seeds `all` from the first box.
  if (parts.empty()) return {};
  std::vector<Ranked> ranked;
  std::vector<std::string> sets;
  std::map<std::string, size_t> groupOf;
  std::vector<std::vector<size_t>> groups;
  Bounds all;
  for (size_t i = 0; i < parts.size(); ++i) {
    ranked.push_back({partBox(parts[i]), 0, i});
    all = i == 0 ? ranked[i].box : unite(all, ranked[i].box);
    // An embedded non-null source wins; only a null source triggers the layout lookup.
    const auto& source = parts[i].source.is_null() ? lookedUpSource(layout, parts[i].id) : parts[i].source;
    const std::string set = setOfSource(source, parts[i].id);
    // Sets are numbered in the order their first part appears; `groupOf` maps the set text to that
    // number.
    auto [it, fresh] = groupOf.emplace(set, groups.size());
    if (fresh) groups.emplace_back();
    groups[it->second].push_back(i);
  }
  // Every part is ranked by the distance from its own corner to the same corner of the union of
  // all part boxes.
  const Point target = cornerPoint(all, d);
  for (auto& r : ranked) r.distance = distance(cornerPoint(r.box, d), target);
  std::vector<Ranked> groupBoxes;
  for (auto& g : groups) {
    // Stable, so parts with equal keys keep their input order.
    stableMergeSort(g, [&](size_t a, size_t b) { return before(ranked[a], ranked[b], byDistance, d); });
    Bounds box = ranked[g[0]].box;
    size_t first = g[0];
    // The set box is the union of its parts. `first` is the smallest input index in the set, the
    // final tie-break between sets, because `g` is now sorted by place and no longer by index.
    for (size_t i : g) box = unite(box, ranked[i].box), first = std::min(first, i);
    groupBoxes.push_back({box, distance(cornerPoint(box, d), target), first});
  }
  std::vector<size_t> order(groups.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sets are ranked like parts, by their union boxes. Their ids are then emitted set by set, so
  // parts A, B, C with A and C in one set come out as A, C, B when that set ranks first.
  stableMergeSort(order,
                  [&](size_t a, size_t b) { return before(groupBoxes[a], groupBoxes[b], byDistance, d); });
  std::vector<std::string> ids;
  for (size_t g : order)
    for (size_t i : groups[g]) ids.push_back(parts[i].id);
  return ids;
}

// A cut path with its box and length computed once. position is its index in the work list before
// ordering and serves as the stable tie-break.
struct Finished {
  CutPath path;
  Bounds box;
  double length = 0;
  size_t position = 0;
};

double pathLength(const std::vector<PathSegment>& segs) {
  double sum = 0;
  for (const auto& s : segs) sum += segmentLength(s);
  return sum;
}

std::optional<Bounds> cutBox(const std::vector<CutPath>& paths) {
  std::optional<Bounds> box;
  for (const auto& p : paths) {
    // Only non-empty CUT paths count; with none the result is nullopt.
    if (p.layer != "CUT" || p.segments.empty()) continue;
    const Bounds b = pathBox(p.segments);
    box = box ? unite(*box, b) : b;
  }
  return box;
}

// cutBox over finished paths, from the boxes they carry.
std::optional<Bounds> cutBox(const std::vector<Finished>& paths) {
  std::optional<Bounds> box;
  for (const auto& f : paths) {
    if (f.path.layer != "CUT" || f.path.segments.empty()) continue;
    box = box ? unite(*box, f.box) : f.box;
  }
  return box;
}

std::vector<CutPath> manualOrder(std::vector<Finished> paths, const std::vector<std::string>& partOrder) {
  std::unordered_map<std::string, size_t> rank;
  for (size_t i = 0; i < partOrder.size(); ++i) rank.emplace(partOrder[i], i);
  auto rankOf = [&](const Finished& f) {
    // A non-string partId looks up the empty string. Parts absent from partOrder get
    // partOrder.size() and sort after every ranked part.
    const auto it = rank.find(f.path.partId.is_string() ? f.path.partId.get<std::string>() : std::string());
    return it == rank.end() ? partOrder.size() : it->second;
  };
  stableMergeSort(paths, [&](const Finished& a, const Finished& b) {
    // Within a part, open paths come before closed ones, then smaller area values. Both closed and
    // area are dereferenced, so every path must have them set, as orderedPaths does.
    if (rankOf(a) != rankOf(b)) return rankOf(a) < rankOf(b);
    if (*a.path.closed != *b.path.closed) return !*a.path.closed;
    if (*a.path.area != *b.path.area) return *a.path.area < *b.path.area;
    return a.position < b.position;
  });
  std::vector<CutPath> out;
  for (auto& f : paths) out.push_back(std::move(f.path));
  return out;
}

std::vector<CutPath> positionalPathOrder(std::vector<Finished> paths, const PartLayout& layout,
                                         const std::vector<PlacedPart>& parts,
                                         const std::vector<std::string>& partOrder, bool byDistance,
                                         Direction d) {
  // Distances are measured to the corner of the overall CUT box; with no CUT path every distance
  // is 0 and only rows and columns decide.
  const auto box = cutBox(paths);
  std::vector<Ranked> ranked;
  for (const auto& f : paths)
    ranked.push_back({f.box, box ? distance(cornerPoint(f.box, d), cornerPoint(*box, d)) : 0, f.position});

  std::unordered_map<std::string, Bounds> boxOfPart;
  for (const auto& p : parts) boxOfPart.emplace(p.id, partBox(p));
  std::unordered_map<std::string, size_t> rank;
  for (size_t i = 0; i < partOrder.size(); ++i) rank.emplace(partOrder[i], i);

  // Sets come only from the stored parts; without a lookup each part stands alone.
  std::unordered_map<std::string, std::string> setOfPart;
  std::map<std::string, size_t> groupOf;
  std::vector<std::vector<size_t>> groups;
  std::vector<size_t> groupRank;
  std::unordered_map<std::string, size_t> longest;
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string id = paths[i].path.partId.is_string() ? paths[i].path.partId.get<std::string>() : "";
    auto known = setOfPart.find(id);
    if (known == setOfPart.end())
      known = setOfPart.emplace(id, layout.part ? setOfSource(lookedUpSource(layout, id), id) : id).first;
    auto [it, fresh] = groupOf.emplace(known->second, groups.size());
    // A new set starts ranked after every named part and then takes the smallest rank among its
    // parts' ids.
    if (fresh) groups.emplace_back(), groupRank.push_back(partOrder.size());
    groups[it->second].push_back(i);
    const auto r = rank.find(id);
    if (r != rank.end()) groupRank[it->second] = std::min(groupRank[it->second], r->second);
    // Tracks each part's longest path; on equal lengths the earlier one stays.
    auto [l, first] = longest.emplace(id, i);
    if (!first && paths[i].length > paths[l->second].length) l->second = i;
  }
  // A path is an edge cut if it is its part's longest, or if its box lies within SIDE_TOLERANCE of
  // the part box on one vertical and one horizontal side. With a part box of 0..100 × 0..50, a
  // path box of 0..30 × 0..20 qualifies (left and bottom), but 0..100 × 10..20 does not. Paths of
  // unknown parts qualify only as the longest.
  auto outer = [&](size_t i) {
    const std::string id = paths[i].path.partId.is_string() ? paths[i].path.partId.get<std::string>() : "";
    if (longest[id] == i) return true;
    const auto pb = boxOfPart.find(id);
    if (pb == boxOfPart.end()) return false;
    const Bounds& b = paths[i].box;
    const Bounds& p = pb->second;
    const bool vertical =
        std::fabs(b.minX - p.minX) <= SIDE_TOLERANCE || std::fabs(b.maxX - p.maxX) <= SIDE_TOLERANCE;
    const bool horizontal =
        std::fabs(b.minY - p.minY) <= SIDE_TOLERANCE || std::fabs(b.maxY - p.maxY) <= SIDE_TOLERANCE;
    return vertical && horizontal;
  };
  std::vector<size_t> groupOrder(groups.size());
  for (size_t g = 0; g < groups.size(); ++g) groupOrder[g] = g;
  // Sets follow partOrder ranks alone; equal ranks keep first-seen order.
  stableMergeSort(groupOrder, [&](size_t a, size_t b) { return groupRank[a] < groupRank[b]; });
  auto byPlace = [&](size_t a, size_t b) { return before(ranked[a], ranked[b], byDistance, d); };
  std::vector<CutPath> out;
  for (size_t g : groupOrder) {
    std::vector<size_t> inner, edges;
    // Within each set, all inner cuts come first, then the edge cuts, each group sorted by place.
    for (size_t i : groups[g]) (outer(i) ? edges : inner).push_back(i);
    stableMergeSort(inner, byPlace);
    stableMergeSort(edges, byPlace);
    for (size_t i : inner) out.push_back(std::move(paths[i].path));
    for (size_t i : edges) out.push_back(std::move(paths[i].path));
  }
  return out;
}

}  // namespace

std::optional<Corner> parseCorner(const std::string& name) {
  // An empty name means no corner, so paths keep their given start points; an unknown name throws.
  if (name.empty()) return std::nullopt;
  if (name == "bottom-left") return Corner::BottomLeft;
  if (name == "bottom-right") return Corner::BottomRight;
  if (name == "top-left") return Corner::TopLeft;
  if (name == "top-right") return Corner::TopRight;
  throw GeometryError(CORNER_ERROR);
}

std::vector<CutPath> orientPaths(std::vector<CutPath> paths, std::optional<Corner> corner) {
  if (paths.empty() || !corner) return paths;
  const auto box = cutBox(paths);
  if (!box) return paths;
  // `at` is the tool position: it starts at the chosen corner of the CUT box and moves to where
  // each oriented path finishes.
  Point at = cornerPoint(*box, directionOf(corner));
  for (auto& p : paths) {
    if (p.layer != "CUT" || p.segments.empty()) continue;
    auto& segs = p.segments;
    // A stored closed flag wins; otherwise closure is judged by whether the ends are near.
    const bool closed = p.closed.value_or(near(segs.back().end, segs.front().start));
    if (closed) {
      // A closed path is rotated to start at the vertex nearest `at`; on equal distances the
      // earliest vertex wins. It finishes where it starts, so that start becomes the new position.
      size_t best = 0;
      for (size_t i = 1; i < segs.size(); ++i)
        if (distance(segs[i].start, at) < distance(segs[best].start, at)) best = i;
      std::rotate(segs.begin(), segs.begin() + static_cast<long>(best), segs.end());
      at = segs.front().start;
    } else if (distance(segs.back().end, at) < distance(segs.front().start, at)) {
      at = segs.front().start;
      segs = reversedSegments(segs);
    } else {
      at = segs.back().end;
    }
  }
  return paths;
}

std::vector<CutPath> orderedPaths(const PartLayout& layout, const OrderConfig& config) {
  const Direction d = directionOf(config.startCorner);
  // Distance ranks only when a corner is named; otherwise order is pure rows and columns from the
  // bottom-left.
  const bool byDistance = config.startCorner.has_value();
  // Parts are fetched once; `fixed` returns this same list, so the cutting paths come from the
  // parts that were ranked. It captures a local by reference and is valid only within this call.
  const std::vector<PlacedPart> parts = layout.placed ? layout.placed() : std::vector<PlacedPart>{};
  std::vector<std::string> partOrder = positionalOrder(layout, parts, byDistance, d);
  const bool manual = !config.cutOrder.empty();
  if (manual) {
    // Manual mode puts the named ids first, in the given order, and then appends the positionally
    // ordered ids that were not named.
    std::vector<std::string> named = config.cutOrder;
    for (const auto& id : partOrder)
      if (std::find(config.cutOrder.begin(), config.cutOrder.end(), id) == config.cutOrder.end())
        named.push_back(id);
    partOrder = std::move(named);
  }
  PartLayout fixed = layout;
  fixed.placed = [&parts] { return parts; };
  auto raw = cuttingPaths(fixed, {config.commonEdge, config.commonEdgeTolerance, partOrder});

  std::vector<WorkPath> work;
  work.reserve(raw.size());
  std::unordered_map<std::string, int> partNumber;
  for (auto& p : raw) {
    // Each distinct part id gets a small integer in first-seen order (a non-string id by its
    // dump); the stitching stages group paths by it.
    const std::string id = p.partId.is_string() ? p.partId.get<std::string>() : p.partId.dump();
    const int n = partNumber.emplace(id, static_cast<int>(partNumber.size())).first->second;
    work.push_back({std::move(p), n});
  }
  // Loose lines are rebuilt into contours before endpoints are joined, and before closure and area
  // are measured below.
  stitchLineContours(work);
  joinEndpoints(work);

  std::vector<Finished> done;
  for (size_t i = 0; i < work.size(); ++i) {
    CutPath& p = work[i].path;
    // closed and area are set for every path here, which manualOrder's dereferences rely on; open
    // paths get area 0.
    const bool closed = !p.segments.empty() && near(p.segments.back().end, p.segments.front().start);
    p.closed = closed;
    p.area = closed ? enclosedArea(p.segments) : 0.0;
    done.push_back({std::move(p), Bounds{}, 0, i});
    done.back().box = pathBox(done.back().path.segments);
    done.back().length = pathLength(done.back().path.segments);
  }
  // A non-empty cutOrder selects manual ordering; otherwise paths follow set, inner-versus-edge
  // and place.
  auto ordered = manual ? manualOrder(std::move(done), partOrder)
                        : positionalPathOrder(std::move(done), layout, parts, partOrder, byDistance, d);
  return orientPaths(std::move(ordered), config.startCorner);
}

}  // namespace sm::sheet
