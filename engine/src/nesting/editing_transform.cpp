// Turning and mirroring a part about its own box centre, so it does not jump.
#include <cmath>

#include "part_segments.hpp"
#include "sheetmetal/nesting/editing.hpp"
#include "sheetmetal/nesting/layout_checks.hpp"
#include "sheetmetal/nesting/nesting_error.hpp"

namespace sm::nesting {
namespace {

// Transforms every entity of the part under `t` and takes the middle of their bounds; `p.entities`
// is dereferenced, so the part must have entities.
sheet::Point boxCentre(const NestingPart& p, const sheet::PartTransform& t) {
  std::vector<sheet::SheetEntity> placed;
  placed.reserve(p.entities->size());
  for (const auto& e : *p.entities) placed.push_back(sheet::transformEntity(e, t));
  const sheet::Bounds b = sheet::bounds(placed);
  return {(b.minX + b.maxX) / 2, (b.minY + b.maxY) / 2};
}

// `turned` with the translation that keeps the part's box centre where it is now.
sheet::PartTransform keepingCentre(const NestingPart& p, sheet::PartTransform turned) {
  // With the translation zeroed, the new pose's centre shows where rotation and mirroring alone
  // put the box; the difference is the shift to apply. For example, a centre of (50, 20) before
  // and (10, -5) after gives dx 40, dy 25.
  const sheet::Point was = boxCentre(p, p.transform);
  turned.dx = 0;
  turned.dy = 0;
  const sheet::Point now = boxCentre(p, turned);
  turned.dx = was.x - now.x;
  turned.dy = was.y - now.y;
  return turned;
}

}  // namespace

NestingPart& applyInPlace(NestingLayout& layout, const std::string& id, const Json& patch) {
  NestingPart* p = layout.part(id);
  if (!p) throw NestingError(PART_MISSING + id);
  const sheet::PartTransform before = p->transform;
  try {
    // The layout reads and checks the patch; the centre is kept from the pose before it.
    layout.apply(id, patch.is_object() ? patch : Json::object());
    // The pose the patch produced is read and the old one put back, so that keepingCentre measures
    // the centre from the pose before the patch.
    const sheet::PartTransform turned = p->transform;
    p->transform = before;
    return layout.apply(id, keepingCentre(*p, turned));
  } catch (...) {
    // The first apply may already have changed the pose, so it is restored before rethrowing.
    p->transform = before;
    throw;
  }
}

// Only computes a pose and leaves the layout unchanged; a non-finite angle is rejected before any
// geometry is done.
sheet::PartTransform turnedInPlace(const NestingLayout& layout, const std::string& id, double angle) {
  const NestingPart* p = layout.part(id);
  if (!p) throw NestingError(PART_MISSING + id);
  if (!std::isfinite(angle)) throw NestingError(ANGLE_NOT_FINITE);
  sheet::PartTransform t = p->transform;
  t.angle = angle;
  return keepingCentre(*p, t);
}

// The angle is passed to canPlace so the check uses the turned pose, and the pose is returned
// beside the verdict.
TurnCheck canTurn(const NestingLayout& layout, const std::string& id, double angle, std::optional<double> gap) {
  const sheet::PartTransform pose = turnedInPlace(layout, id, angle);
  return {pose, canPlace(layout, id, pose.dx, pose.dy, {gap, angle})};
}

NestingPart& rotateInPlace(NestingLayout& layout, const std::string& id, double angle) {
  return applyInPlace(layout, id, Json{{"angle", angle}});
}

NestingPart& mirrorInPlace(NestingLayout& layout, const std::string& id, const std::string& axis) {
  NestingPart* p = layout.part(id);
  if (!p) throw NestingError(PART_MISSING + id);
  // Toggles the current flag on the named axis; any axis other than "x" or "y" throws.
  if (axis == "x") return applyInPlace(layout, id, Json{{"mirrorX", !p->transform.mirrorX}});
  if (axis == "y") return applyInPlace(layout, id, Json{{"mirrorY", !p->transform.mirrorY}});
  throw NestingError(MIRROR_AXIS);
}

}  // namespace sm::nesting
