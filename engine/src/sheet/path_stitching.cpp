// LINE-only exports keep contours as loose, shuffled or doubled lines; these
// stages rebuild closed contours from them and leave anything ambiguous open.
#include "path_stitching.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "sheetmetal/merge_sort.hpp"
#include "sheetmetal/number_text.hpp"
#include "sheetmetal/radian_tolerances.hpp"

namespace sm::sheet {
namespace {

constexpr double MIN_AREA = 1e-8;  // mm²: smaller cycles are not contours
constexpr double KEY_SCALE = 1e6;

// A line is a path of exactly one straight segment. Open means empty or with ends not near. A cut
// line is an open CUT line, the only input stitching takes.
bool isLine(const WorkPath& w) { return w.path.segments.size() == 1 && !w.path.segments[0].isArc(); }
bool isOpen(const WorkPath& w) {
  return w.path.segments.empty() || !near(w.path.segments.back().end, w.path.segments.front().start);
}
bool isCutLine(const WorkPath& w) { return w.path.layer == "CUT" && isLine(w) && isOpen(w); }

// Heading in radians, in (-π, π].
double direction(const PathSegment& s) { return std::atan2(s.end.y - s.start.y, s.end.x - s.start.x); }

// Shoelace sum over segment ends: positive for a counter-clockwise cycle, negative for a clockwise
// one.
double signedArea(const std::vector<PathSegment>& segs) {
  double sum = 0;
  for (const auto& s : segs) sum += s.start.x * s.end.y - s.end.x * s.start.y;
  return sum / 2;
}

// Drops flagged entries in place and keeps survivors in order; `removed` must have one flag per
// path. The `k++ != i` test skips moving an entry onto itself.
void compact(std::vector<WorkPath>& paths, const std::vector<bool>& removed) {
  size_t k = 0;
  for (size_t i = 0; i < paths.size(); ++i)
    if (!removed[i] && k++ != i) paths[k - 1] = std::move(paths[i]);
  paths.resize(k);
}

// Parts holding the same straight CUT line twice (either direction).
std::set<int> partsWithDuplicatedLines(const std::vector<WorkPath>& paths) {
  // Endpoints are keyed and sorted, so (0,0)-(10,0) and (10,0)-(0,0) give the same key; a second
  // insert for a part flags that part.
  std::set<std::tuple<int, PointKey, PointKey>> seen;
  std::set<int> out;
  for (const auto& w : paths) {
    if (w.path.layer != "CUT" || !isLine(w)) continue;
    PointKey a = pointKey(w.path.segments[0].start), b = pointKey(w.path.segments[0].end);
    if (b < a) std::swap(a, b);
    if (!seen.insert({w.part, a, b}).second) out.insert(w.part);
  }
  return out;
}

// Stage A: a directed run of lines that comes back to its first start.
void closeConsecutiveRuns(std::vector<WorkPath>& paths, const std::set<int>& duplicated) {
  std::vector<WorkPath> out;
  out.reserve(paths.size());
  size_t i = 0;
  while (i < paths.size()) {
    const WorkPath& first = paths[i];
    size_t j = i + 1;
    // Parts with duplicated lines are left to stage C.
    if (isCutLine(first) && !duplicated.count(first.part)) {
      const Point start = first.path.segments[0].start;
      Point end = first.path.segments[0].end;
      // The run extends while the next entry is a line of the same part and layer that starts
      // where the run ends, and stops as soon as it returns to its start.
      while (j < paths.size() && isLine(paths[j]) && paths[j].part == first.part &&
             paths[j].path.layer == first.path.layer && near(paths[j].path.segments[0].start, end)) {
        end = paths[j].path.segments[0].end;
        ++j;
        if (near(end, start)) break;
      }
      // At least three lines are needed. Three consecutive lines of a triangle become one path of
      // three segments. Otherwise only the first entry is kept as is, and the lines after it are
      // examined again as new starts.
      if (j - i >= 3 && near(end, start)) {
        WorkPath run = first;
        for (size_t k = i + 1; k < j; ++k) run.path.segments.push_back(paths[k].path.segments[0]);
        out.push_back(std::move(run));
        i = j;
        continue;
      }
    }
    out.push_back(std::move(paths[i]));
    ++i;
  }
  paths = std::move(out);
}

using Cycle = std::vector<size_t>;  // indices into the path list, in walking order

// One pass of stage B: every edge takes the smallest turn (clockwise or
// counter-clockwise) from its reversed direction; nothing if any step is unclear.
std::optional<std::vector<Cycle>> followFaces(const std::vector<WorkPath>& paths,
                                              const std::vector<size_t>& edges, bool clockwise) {
  // Edges are numbered by their position in `edges` and bucketed by the rounded key of their
  // start.
  std::map<PointKey, std::vector<size_t>> byStart;
  for (size_t e = 0; e < edges.size(); ++e)
    byStart[pointKey(paths[edges[e]].path.segments[0].start)].push_back(e);
  std::vector<long> next(edges.size(), -1);
  std::vector<int> incoming(edges.size(), 0);
  for (size_t e = 0; e < edges.size(); ++e) {
    const PathSegment& s = paths[edges[e]].path.segments[0];
    // `back` points from s's end back toward its start; each candidate's turn is measured from it.
    const double back = std::atan2(s.start.y - s.end.y, s.start.x - s.end.x);
    auto it = byStart.find(pointKey(s.end));
    if (it == byStart.end()) return std::nullopt;
    double best = INFINITY;
    long bestEdge = -1;
    std::vector<double> turns;
    for (size_t c : it->second) {
      const PathSegment& cs = paths[edges[c]].path.segments[0];
      // Equal keys can still hold points that are not near, so the check is repeated on the
      // points.
      if (!near(cs.start, s.end)) continue;
      const double dir = direction(cs);
      const double turn = clockwise ? positiveAngle(back - dir) : positiveAngle(dir - back);
      // A turn under NO_TURN_RAD heads straight back along the incoming edge and is never chosen.
      if (turn < NO_TURN_RAD) continue;
      turns.push_back(turn);
      if (turn < best) best = turn, bestEdge = static_cast<long>(c);
    }
    if (bestEdge < 0) return std::nullopt;
    int close = 0;
    // If another candidate is within NO_TURN_RAD of the best, the choice is unclear and the whole
    // pass fails.
    for (double t : turns) close += t - best <= NO_TURN_RAD;
    if (close > 1) return std::nullopt;
    next[e] = bestEdge;
    ++incoming[static_cast<size_t>(bestEdge)];
  }
  // Each edge must be chosen as a successor exactly once, so `next` splits all edges into disjoint
  // cycles.
  for (int n : incoming)
    if (n != 1) return std::nullopt;
  std::vector<Cycle> cycles;
  std::vector<bool> seen(edges.size(), false);
  for (size_t e = 0; e < edges.size(); ++e) {
    if (seen[e]) continue;
    Cycle c;
    std::set<PointKey> points;
    std::vector<PathSegment> segs;
    for (size_t k = e; !seen[k]; k = static_cast<size_t>(next[k])) {
      seen[k] = true;
      c.push_back(edges[k]);
      segs.push_back(paths[edges[k]].path.segments[0]);
      // A cycle that passes the same point twice, such as a figure eight, fails the pass.
      if (!points.insert(pointKey(segs.back().start)).second) return std::nullopt;
    }
    // A cycle of fewer than three edges, or one with near-zero area, fails the pass.
    if (c.size() < 3 || std::fabs(signedArea(segs)) <= MIN_AREA) return std::nullopt;
    cycles.push_back(std::move(c));
  }
  return cycles;
}

// Cycles become sets of edges, so passes that find the same contours in different walking order
// compare equal.
std::set<std::set<size_t>> cycleSets(const std::vector<Cycle>& cycles) {
  std::set<std::set<size_t>> out;
  for (const auto& c : cycles) out.insert(std::set<size_t>(c.begin(), c.end()));
  return out;
}

// Each cycle replaces its lowest-indexed edge; the other edges go.
void rebuild(std::vector<WorkPath>& paths, const std::vector<Cycle>& cycles,
             const std::vector<std::vector<PathSegment>>& segments, std::vector<bool>& removed) {
  for (size_t c = 0; c < cycles.size(); ++c) {
    // The lowest path index keeps its slot, so the contour sits where its earliest line was; the
    // other edges of the cycle are flagged for compact().
    const size_t target = *std::min_element(cycles[c].begin(), cycles[c].end());
    for (size_t e : cycles[c]) removed[e] = e != target;
    paths[target].path.segments = segments[c];
  }
}

// Segments of a stage B cycle, starting from its lowest-indexed edge.
std::vector<PathSegment> cycleFromLowest(const std::vector<WorkPath>& paths, const Cycle& c) {
  // Rotates the cycle so that its first segment is the lowest-indexed edge, matching the slot
  // rebuild() keeps.
  const size_t lowest = static_cast<size_t>(std::min_element(c.begin(), c.end()) - c.begin());
  std::vector<PathSegment> segs;
  for (size_t k = 0; k < c.size(); ++k) segs.push_back(paths[c[(lowest + k) % c.size()]].path.segments[0]);
  return segs;
}

void followDirectedContours(std::vector<WorkPath>& paths, const std::vector<size_t>& ofPart,
                            std::vector<bool>& removed) {
  std::vector<size_t> edges;
  for (size_t i : ofPart) {
    if (paths[i].path.layer != "CUT") continue;
    // Any CUT path of the part that is not a loose line stops stage B for the whole part.
    if (!isCutLine(paths[i])) return;
    edges.push_back(i);
  }
  if (edges.size() < 3) return;
  // Both turning senses are tried. A result is taken if only one pass succeeds, or if both agree
  // on the edge sets; if they disagree, the lines stay loose. The clockwise pass supplies the
  // walking order when it succeeds.
  const auto cw = followFaces(paths, edges, true), ccw = followFaces(paths, edges, false);
  if (!cw && !ccw) return;
  if (cw && ccw && cycleSets(*cw) != cycleSets(*ccw)) return;
  const std::vector<Cycle>& cycles = cw ? *cw : *ccw;
  std::vector<std::vector<PathSegment>> segs;
  for (const auto& c : cycles) segs.push_back(cycleFromLowest(paths, c));
  rebuild(paths, cycles, segs, removed);
}

struct Trace {
  std::vector<size_t> edges;  // positions in the group
  std::vector<PathSegment> segments;
  double area = 0;  // signed
};

// Reversing a line swaps its ends; the result never has a center.
PathSegment oriented(const PathSegment& s, bool reversed) {
  return reversed ? PathSegment{s.end, s.start, std::nullopt, false} : s;
}

// Edge ends of a seam group by point, each edge listed in group order with the
// orientation that starts there.
using SeamIndex = std::map<PointKey, std::vector<std::pair<size_t, bool>>>;

// Each edge is listed twice: under its start unreversed and under its end reversed.
SeamIndex seamIndex(const std::vector<WorkPath>& paths, const std::vector<size_t>& group) {
  SeamIndex index;
  for (size_t e = 0; e < group.size(); ++e) {
    const PathSegment& s = paths[group[e]].path.segments[0];
    index[pointKey(s.start)].push_back({e, false});
    index[pointKey(s.end)].push_back({e, true});
  }
  return index;
}

// Stage C trace from `first`: the sharpest clockwise turn at every point,
// going straight on counting as a full turn; ties to the lower index.
std::optional<Trace> traceSeam(const std::vector<WorkPath>& paths, const std::vector<size_t>& group,
                               const SeamIndex& index, const std::vector<bool>& used, size_t first,
                               bool reversed) {
  Trace t;
  t.edges.push_back(first);
  t.segments.push_back(oriented(paths[group[first]].path.segments[0], reversed));
  // `inTrace` stops this trace from reusing an edge; `used` excludes edges claimed by earlier
  // traces. A doubled line is a separate edge, so it can still be taken.
  std::set<size_t> inTrace{first};
  const PointKey startKey = pointKey(t.segments[0].start);
  // Reaching any visited point other than the start fails the trace.
  std::set<PointKey> visited{startKey, pointKey(t.segments[0].end)};
  for (;;) {
    const PathSegment last = t.segments.back();
    const double heading = direction(last);
    double best = INFINITY;
    const std::pair<size_t, bool>* pick = nullptr;
    auto it = index.find(pointKey(last.end));
    if (it == index.end()) return std::nullopt;
    for (const auto& cand : it->second) {
      if (used[cand.first] || inTrace.count(cand.first)) continue;
      // The turn is the clockwise angle from the current heading to the candidate. Going straight
      // on counts as TAU, so it is chosen last.
      double turn = positiveAngle(
          heading - direction(oriented(paths[group[cand.first]].path.segments[0], cand.second)));
      if (turn < NO_TURN_RAD) turn = TAU;
      if (turn < best || (turn == best && cand.first < pick->first)) best = turn, pick = &cand;
    }
    if (!pick) return std::nullopt;
    inTrace.insert(pick->first);
    t.edges.push_back(pick->first);
    t.segments.push_back(oriented(paths[group[pick->first]].path.segments[0], pick->second));
    const PointKey end = pointKey(t.segments.back().end);
    // The trace closes on reaching the start key and must have at least three segments and
    // non-negligible area.
    if (end == startKey) {
      t.area = signedArea(t.segments);
      if (t.segments.size() < 3 || std::fabs(t.area) <= MIN_AREA) return std::nullopt;
      return t;
    }
    if (!visited.insert(end).second) return std::nullopt;
  }
}

void traceDuplicatedSeams(std::vector<WorkPath>& paths, const std::vector<size_t>& ofPart,
                          std::vector<bool>& removed) {
  std::vector<size_t> group;
  for (size_t i : ofPart)
    if (isCutLine(paths[i])) group.push_back(i);
  if (group.size() < 3) return;
  const SeamIndex index = seamIndex(paths, group);
  std::vector<bool> used(group.size(), false);
  std::vector<Cycle> cycles;
  std::vector<std::vector<PathSegment>> segs;
  size_t first = 0;
  for (;;) {
    while (first < used.size() && used[first]) ++first;
    if (first == used.size()) break;
    auto a = traceSeam(paths, group, index, used, first, false);
    auto b = traceSeam(paths, group, index, used, first, true);
    // If neither direction closes, the part is left as it was, and cycles already found for it are
    // discarded.
    if (!a && !b) return;
    // The trace with the smaller absolute area wins; on equal size the negative (clockwise) area
    // wins, and a lone result is taken as is.
    const bool takeB = !a || (b && (std::fabs(b->area) < std::fabs(a->area) ||
                                    (std::fabs(b->area) == std::fabs(a->area) && b->area < a->area)));
    Trace& pick = takeB ? *b : *a;
    Cycle c;
    for (size_t e : pick.edges) used[e] = true, c.push_back(group[e]);
    cycles.push_back(std::move(c));
    segs.push_back(std::move(pick.segments));
  }
  rebuild(paths, cycles, segs, removed);
}

std::map<int, std::vector<size_t>> indicesByPart(const std::vector<WorkPath>& paths) {
  std::map<int, std::vector<size_t>> out;
  // Parts come out in ascending number, with indices ascending within each part.
  for (size_t i = 0; i < paths.size(); ++i) out[paths[i].part].push_back(i);
  return out;
}

}  // namespace

PointKey pointKey(Point p) {
  // Points are keyed on a 1e-6 grid: x = 1.2345674 scales to 1234567.4 and keys as 1234567.
  // jsRound sends halves upward.
  return {static_cast<long long>(jsRound(p.x * KEY_SCALE)), static_cast<long long>(jsRound(p.y * KEY_SCALE))};
}

void stitchLineContours(std::vector<WorkPath>& paths) {
  // Duplicated parts are found on the list as given, before stage A merges runs.
  const std::set<int> duplicated = partsWithDuplicatedLines(paths);
  closeConsecutiveRuns(paths, duplicated);
  // The flags are sized after stage A, whose merging shortens the list.
  std::vector<bool> removed(paths.size(), false);
  for (const auto& [part, ofPart] : indicesByPart(paths))
    if (!duplicated.count(part)) followDirectedContours(paths, ofPart, removed);
  // Stage C indexes the list afresh, so stage B's removals are applied first.
  compact(paths, removed);
  removed.assign(paths.size(), false);
  for (const auto& [part, ofPart] : indicesByPart(paths))
    if (duplicated.count(part)) traceDuplicatedSeams(paths, ofPart, removed);
  compact(paths, removed);
}

}  // namespace sm::sheet
