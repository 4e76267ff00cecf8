// Snapping picked parts together on parallel straight edges, so one cut
// serves both neighbours.
#include <algorithm>
#include <cmath>

#include "part_segments.hpp"
#include "sheetmetal/merge_sort.hpp"
#include "sheetmetal/nesting/editing.hpp"
#include "sheetmetal/nesting/layout_checks.hpp"
#include "sheetmetal/nesting/nesting_error.hpp"
#include "sheetmetal/radian_tolerances.hpp"
#include "sheetmetal/sheet/mm_tolerances.hpp"

namespace sm::nesting {
namespace {

using sheet::PathSegment;
using sheet::Point;

// Caps how many candidate moves snapPart checks for each part.
constexpr size_t MAX_TRIES = 40;

struct Candidate {
  double overlap = 0;
  double dx = 0, dy = 0;
  double moveLength() const { return std::hypot(dx, dy); }
};

// For each anchor segment and each own segment parallel to it in either direction, finds the move
// that lays the own segment on the anchor's line, centred along the anchor. Results are sorted by
// shared length, largest first, then by shortest move, with ties keeping their order.
std::vector<Candidate> candidates(const std::vector<PathSegment>& anchors,
                                  const std::vector<PathSegment>& own) {
  std::vector<Candidate> out;
  for (const auto& a : anchors) {
    const double len = sheet::segmentLength(a);
    const Point u{(a.end.x - a.start.x) / len, (a.end.y - a.start.y) / len};
    const Point n{-u.y, u.x};
    for (const auto& b : own) {
      const double lb = sheet::segmentLength(b);
      const Point v{(b.end.x - b.start.x) / lb, (b.end.y - b.start.y) / lb};
      // The cross product of the unit directions is the sine of the angle between them; reversed
      // segments pass as well.
      if (std::fabs(u.x * v.y - u.y * v.x) > NO_TURN_RAD) continue;
      const Point s{b.start.x - a.start.x, b.start.y - a.start.y};
      const Point e{b.end.x - a.start.x, b.end.y - a.start.y};
      const double offset = s.x * n.x + s.y * n.y;
      const double t0 = s.x * u.x + s.y * u.y, t1 = e.x * u.x + e.y * u.y;
      const double lo = std::min(t0, t1), hi = std::max(t0, t1);
      // Example: an anchor of length 100 with the own segment projecting to 30..50 gives slide 10,
      // so it spans 40..60 and the overlap is 20.
      const double slide = len / 2 - (lo + hi) / 2;
      const double overlap = std::min(hi + slide, len) - std::max(lo + slide, 0.0);
      if (overlap <= sheet::NEGLIGIBLE_LENGTH_MM) continue;
      // Removing the normal offset puts the segment on the anchor's line; the slide then centres
      // it along the anchor.
      out.push_back({overlap, -offset * n.x + slide * u.x, -offset * n.y + slide * u.y});
    }
  }
  stableMergeSort(out, [](const Candidate& x, const Candidate& y) {
    if (x.overlap != y.overlap) return x.overlap > y.overlap;
    return x.moveLength() < y.moveLength();
  });
  return out;
}

std::string joinedText(const std::vector<std::string>& ids) {
  std::string s;
  // Ids are joined with the "、" separator and no spaces.
  for (size_t i = 0; i < ids.size(); ++i) s += (i ? "、" : "") + ids[i];
  return s;
}

// Moves the part onto the first candidate the placement check accepts at gap 0.
void snapPart(NestingLayout& layout, const std::string& id, const std::vector<PathSegment>& anchors,
              const std::vector<std::string>& joined) {
  NestingPart& p = *layout.part(id);
  const auto list = candidates(anchors, cutSegments(placedEntitiesOf(p), true));
  std::string firstReason;
  // Candidates are tried best first; only the first rejection reason is kept for the error.
  for (size_t i = 0; i < list.size() && i < MAX_TRIES; ++i) {
    const double dx = p.transform.dx + list[i].dx, dy = p.transform.dy + list[i].dy;
    // Gap 0, so the checked pose may touch its neighbours along the shared edge.
    const PlacementCheck c = canPlace(layout, id, dx, dy, {0.0, std::nullopt});
    if (c.ok) {
      layout.move(id, dx, dy);
      return;
    }
    if (firstReason.empty()) firstReason = c.reason;
  }
  // Names the parts already joined and the part that failed, adding the first rejection reason in
  // brackets when there was one.
  std::string message = "找不到可与 " + joinedText(joined) + " 共边的直边：" + id;
  if (!firstReason.empty()) message += "（" + firstReason + "）";
  throw NestingError(message);
}

}  // namespace

int joinCommonEdges(NestingLayout& layout, const std::vector<std::string>& ids) {
  std::vector<std::string> kept;
  // Drops ids with no part and repeats, keeping the order in which they were first seen.
  for (const auto& id : ids)
    if (layout.part(id) && std::find(kept.begin(), kept.end(), id) == kept.end()) kept.push_back(id);
  if (kept.size() < 2) throw NestingError(JOIN_TOO_FEW);

  // The first kept part never moves. Each later part snaps to the cut edges of every part joined
  // before it, and its own edges then become anchors too.
  std::vector<PathSegment> anchors = cutSegments(placedEntitiesOf(*layout.part(kept[0])), true);
  std::vector<std::string> joined{kept[0]};
  for (size_t i = 1; i < kept.size(); ++i) {
    snapPart(layout, kept[i], anchors, joined);
    const auto own = cutSegments(placedEntitiesOf(*layout.part(kept[i])), true);
    anchors.insert(anchors.end(), own.begin(), own.end());
    joined.push_back(kept[i]);
  }
  // A failed snap throws from inside the loop, so parts snapped before it stay moved.
  return static_cast<int>(kept.size());
}

}  // namespace sm::nesting
