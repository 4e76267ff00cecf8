// Turning and mirroring a part about its own box centre, so it does not jump.
#include "part_segments.hpp"
#include "sheetmetal/nesting/editing.hpp"

namespace sm::nesting {
namespace {

sheet::Point boxCentre(const NestingPart& p) {
  const sheet::Bounds b = sheet::bounds(placedEntitiesOf(p));
  return {(b.minX + b.maxX) / 2, (b.minY + b.maxY) / 2};
}

}  // namespace

NestingPart& applyInPlace(NestingLayout& layout, const std::string& id, const Json& patch) {
  NestingPart* p = layout.part(id);
  if (!p) throw sheet::GeometryError(PART_MISSING + id);
  const sheet::PartTransform before = p->transform;
  const sheet::Point was = boxCentre(*p);
  try {
    Json atOrigin = patch.is_object() ? patch : Json::object();
    atOrigin["dx"] = 0;
    atOrigin["dy"] = 0;
    layout.apply(id, atOrigin);
    const sheet::Point now = boxCentre(*p);
    sheet::PartTransform t = p->transform;
    t.dx = was.x - now.x;
    t.dy = was.y - now.y;
    return layout.apply(id, t);
  } catch (...) {
    p->transform = before;
    throw;
  }
}

NestingPart& rotateInPlace(NestingLayout& layout, const std::string& id, double angle) {
  return applyInPlace(layout, id, Json{{"angle", angle}});
}

NestingPart& mirrorInPlace(NestingLayout& layout, const std::string& id, const std::string& axis) {
  NestingPart* p = layout.part(id);
  if (!p) throw sheet::GeometryError(PART_MISSING + id);
  if (axis == "x") return applyInPlace(layout, id, Json{{"mirrorX", !p->transform.mirrorX}});
  if (axis == "y") return applyInPlace(layout, id, Json{{"mirrorY", !p->transform.mirrorY}});
  throw sheet::GeometryError(MIRROR_AXIS);
}

}  // namespace sm::nesting
