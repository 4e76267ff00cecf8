// The segments of a part's entities, placed or in its own coordinates, as
// the editing operations walk them.
#pragma once

#include <vector>

#include "sheetmetal/nesting/nesting_layout.hpp"
#include "sheetmetal/sheet/mm_tolerances.hpp"

namespace sm::nesting {

inline std::vector<sheet::SheetEntity> placedEntitiesOf(const NestingPart& p) {
  std::vector<sheet::SheetEntity> out;
  out.reserve(p.entities->size());
  for (const auto& e : *p.entities) out.push_back(sheet::transformEntity(e, p.transform));
  return out;
}

// CUT segments of the entities, optionally only the straight ones longer than sheet::NEGLIGIBLE_LENGTH_MM.
inline std::vector<sheet::PathSegment> cutSegments(const std::vector<sheet::SheetEntity>& entities,
                                                   bool straightOnly) {
  std::vector<sheet::PathSegment> out;
  for (const auto& e : entities) {
    if (e.layer != "CUT") continue;
    for (auto& s : sheet::segments(e)) {
      if (straightOnly && (s.isArc() || sheet::segmentLength(s) <= sheet::NEGLIGIBLE_LENGTH_MM)) continue;
      out.push_back(s);
    }
  }
  return out;
}

}  // namespace sm::nesting
