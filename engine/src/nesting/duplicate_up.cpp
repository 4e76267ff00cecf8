// Copying a part upward: the copy climbs past whatever blocks it, and waits
// in the tray when the sheet has no room above.
#include <cmath>

#include "part_segments.hpp"
#include "sheetmetal/nesting/editing.hpp"
#include "sheetmetal/nesting/layout_checks.hpp"
#include "sheetmetal/nesting/nesting_error.hpp"
#include "sheetmetal/sheet/mm_tolerances.hpp"

namespace sm::nesting {
namespace {

double topOf(const NestingPart& p) { return sheet::bounds(placedEntitiesOf(p)).maxY; }

// Tries heights upward from one gap above the original; answers the reason
// when none was accepted (the copy then stands at the last height tried).
std::optional<std::string> climb(NestingLayout& layout, const std::string& copyId, const sheet::Bounds& box,
                                 double gap, size_t tries) {
  const sheet::PartTransform start = layout.part(copyId)->transform;
  double bottom = box.maxY + gap;
  for (size_t attempt = 0; attempt < tries; ++attempt) {
    const double dy = start.dy + (bottom - box.minY);
    layout.move(copyId, start.dx, dy);
    if (layout.stock.height > 0 && bottom + box.height > layout.stock.height + sheet::FIT_SLACK_MM)
      return std::string(NO_ROOM_ABOVE);
    const PlacementCheck c = canPlace(layout, copyId, start.dx, dy, {gap, std::nullopt});
    if (c.ok) return std::nullopt;
    const NestingPart* blocker = c.blocker.empty() ? nullptr : layout.part(c.blocker);
    if (!blocker) return c.reason.empty() ? std::string(NO_FIT_ABOVE) : c.reason;
    bottom = topOf(*blocker) + gap;
  }
  return std::string(NO_ROOM_ABOVE);
}

}  // namespace

CopyResult duplicateUp(NestingLayout& layout, const std::string& id, const DuplicateOptions& options) {
  const NestingPart* original = layout.part(id);
  if (!original) throw NestingError(COPY_NO_PART);
  if (layout.parts.size() + layout.tray.size() >= MAX_LAYOUT_PARTS) throw NestingError(COPY_LIMIT);
  const double gap = options.gap.value_or(layout.gap);
  if (!std::isfinite(gap) || gap < 0) throw NestingError(GAP_INVALID);

  NestingPart copy = *original;
  copy.id = layout.freePartId();
  copy.source = nullptr;  // a copy is a loose part, never a piece of a set
  const sheet::Bounds box = sheet::bounds(placedEntitiesOf(*original));
  const size_t tries = layout.parts.size() + 4;
  const std::string copyId = copy.id;
  layout.parts.push_back(std::move(copy));  // stands on the sheet for the checks only
  std::optional<std::string> reason;
  try {
    reason = climb(layout, copyId, box, gap, tries);
  } catch (...) {
    layout.remove(copyId);
    throw;
  }
  if (!reason) return {copyId, true, std::nullopt};
  layout.tray.push_back(std::move(layout.parts.back()));
  layout.parts.pop_back();
  return {copyId, false, reason};
}

}  // namespace sm::nesting
