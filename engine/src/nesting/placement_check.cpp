#include <cmath>
#include <optional>

#include "sheetmetal/geometry/grid_tolerances.hpp"
#include "sheetmetal/nesting/auto_nest.hpp"
#include "sheetmetal/nesting/contour_polygon.hpp"
#include "sheetmetal/nesting/layout_checks.hpp"
#include "sheetmetal/nesting/nesting_error.hpp"
#include "sheetmetal/nesting/outlines.hpp"
#include "sheetmetal/number_text.hpp"

namespace sm::nesting {
namespace {

using geometry::GridBox;
using geometry::GridPaths;

bool leavesSheet(const GridBox& b, const sheet::Stock& s) {
  return b.minX < -geometry::BOUND_SLACK_GRID || b.minY < -geometry::BOUND_SLACK_GRID ||
         b.maxX > s.width * NEST_SCALE + geometry::BOUND_SLACK_GRID ||
         b.maxY > s.height * NEST_SCALE + geometry::BOUND_SLACK_GRID;
}

PlacementCheck blocked(std::string reason, std::string id) {
  return {false, std::move(reason), std::move(id)};
}

}  // namespace

PlacementCheck canPlace(const NestingLayout& layout, const std::string& id, double dx, double dy,
                        const PlacementQuery& query) {
  const NestingPart* part = layout.part(id);
  if (!part) throw NestingError(PART_MISSING + id);
  if (!std::isfinite(dx) || !std::isfinite(dy)) throw NestingError(POSITION_NOT_FINITE);
  const double gap = query.gap.value_or(layout.gap);
  if (!std::isfinite(gap) || gap < 0) throw NestingError(GAP_INVALID);
  if (query.angle && !std::isfinite(*query.angle)) throw NestingError(ANGLE_NOT_FINITE);

  const auto& items = layout.packItems();
  size_t self = 0;
  while (layout.parts[self].id != id) ++self;
  sheet::PartTransform t = part->transform;
  t.dx = dx;
  t.dy = dy;
  if (query.angle) t.angle = *query.angle;

  // The placed outline itself only once another part comes within reach: a
  // drag step of a part alone on its sheet needs its box alone.
  const GridBox netBox = layout.placedBox(self, t);
  const sheet::Stock& s = layout.stock;
  if (s.width > 0 && s.height > 0 && leavesSheet(netBox, s))
    return blocked("超出板界（材料规格 " + numberText(s.width) + "×" + numberText(s.height) + " mm）", "");

  // The gap's outlines and the part where it stands now, made only once
  // another part comes within reach: a drawing brought in whole may be one
  // part of hundreds of thousands of corners, alone on its sheet.
  struct Near {
    GridPaths net, grown, nowNet, nowGap;
    GridBox grownBox, nowNetBox, nowGapBox;
  };
  std::optional<Near> near;
  const auto nearOutlines = [&]() -> const Near& {
    if (!near) {
      Near n;
      n.net = placePolys(items[self].polys, t);
      n.grown = gapOutline(n.net, gap);
      n.grownBox = geometry::gridBox(n.grown);
      n.nowNet = placePolys(items[self].polys, part->transform);
      n.nowNetBox = geometry::gridBox(n.nowNet);
      n.nowGap = gapOutline(n.nowNet, gap);
      n.nowGapBox = geometry::gridBox(n.nowGap);
      near = std::move(n);
    }
    return *near;
  };
  // The grown outline lies within the gap around the part's box.
  const ClipperLib::cInt gapUnits = static_cast<ClipperLib::cInt>(std::ceil(gap * NEST_SCALE)) + 1;
  const GridBox reach{netBox.minX - gapUnits, netBox.minY - gapUnits, netBox.maxX + gapUnits, netBox.maxY + gapUnits};

  for (size_t i = 0; i < layout.parts.size(); ++i) {
    if (i == self) continue;
    // A part whose box cannot reach the grown outline cannot overlap it.
    if (!boxesOverlap(reach, placedBoxAround(items[i].box, layout.parts[i].transform))) continue;
    const GridPaths other = placePolys(items[i].polys, layout.parts[i].transform);
    const GridBox otherBox = geometry::gridBox(other);
    if (!boxesOverlap(reach, otherBox)) continue;
    const Near& n = nearOutlines();
    if (!polysOverlap(n.grown, n.grownBox, other, otherBox)) continue;
    const bool real = gap > 0 ? polysOverlap(n.net, netBox, other, otherBox) : true;
    const std::string& otherId = layout.parts[i].id;
    if (real) return blocked("与 " + otherId + " 重叠", otherId);
    // An old shortfall of gap never locks a part in place.
    const bool shortNow = polysOverlap(n.nowGap, n.nowGapBox, other, otherBox);
    const bool overlapsNow = polysOverlap(n.nowNet, n.nowNetBox, other, otherBox);
    if (shortNow && !overlapsNow) continue;
    return blocked("与 " + otherId + " 的间距不足 " + numberText(gap) + " mm", otherId);
  }
  return {};
}

}  // namespace sm::nesting
