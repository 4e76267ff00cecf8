// Closing contours a drawing left open by a small gap. A slit inside a
// contour is a deliberate open cut and stays open; so does a lone segment.
#include <cmath>

#include "sheetmetal/nesting/editing.hpp"
#include "sheetmetal/nesting/nesting_error.hpp"
#include "sheetmetal/nesting/part_paths.hpp"
#include "sheetmetal/sheet/mm_tolerances.hpp"

namespace sm::nesting {
namespace {

// Caps the closing lines added to one part; a part still open afterwards is reported in remaining
// like any other.
constexpr int MAX_ROUNDS = 64;

// Distance from the last segment's end back to the first segment's start; callers pass only paths
// that have segments.
double endGap(const PartPath& p) {
  const auto& a = p.segments.back().end;
  const auto& b = p.segments.front().start;
  return std::hypot(a.x - b.x, a.y - b.y);
}

// Closed CUT contours, the regions an open path's start is tested against to tell a slit from a
// gap.
std::vector<std::vector<sheet::PathSegment>> closedContours(const std::vector<PartPath>& paths) {
  std::vector<std::vector<sheet::PathSegment>> out;
  for (const auto& p : paths)
    if (p.layer == "CUT" && p.closed) out.push_back(p.segments);
  return out;
}

const PartPath* pathToClose(const std::vector<PartPath>& paths, double tolerance) {
  const auto contours = closedContours(paths);
  for (const auto& p : paths) {
    // A lone segment is skipped; gaps at COINCIDENT_MM or below count as already closed, and gaps
    // above tolerance are left open.
    if (p.layer != "CUT" || p.closed || p.segments.size() < 2) continue;
    const double gap = endGap(p);
    if (gap <= sheet::COINCIDENT_MM || gap > tolerance) continue;
    if (sheet::insideContours(p.segments.front().start, contours)) continue;
    return &p;
  }
  return nullptr;
}

sheet::SheetEntity closingLine(const PartPath& p) {
  sheet::SheetEntity e;
  e.type = "LINE";
  e.layer = "CUT";
  e.points = {p.segments.back().end, p.segments.front().start};
  return e;
}

}  // namespace

CloseResult closeOpenContours(NestingLayout& layout, double tolerance) {
  // NaN, infinite and negative tolerances throw before any part changes.
  if (!std::isfinite(tolerance) || tolerance < 0) throw NestingError(CLOSE_TOLERANCE);
  CloseResult result;
  for (auto& part : layout.parts) {
    std::vector<PartPath> paths = partPaths(*part.entities);
    for (int round = 0; round < MAX_ROUNDS; ++round) {
      const PartPath* open = pathToClose(paths, tolerance);
      if (!open) break;
      auto entities = *part.entities;
      entities.push_back(closingLine(*open));
      // The part gets a new list holding the old entities plus the line; the old shared list is
      // left as it was.
      part.entities = std::make_shared<const std::vector<sheet::SheetEntity>>(std::move(entities));
      ++result.closed;
      // Paths are rebuilt because the new line may join its path, changing which paths are open.
      paths = partPaths(*part.entities);
    }
    // Every open CUT path left, slits, lone segments and gaps over tolerance included, is reported
    // with its gap.
    for (const auto& p : paths)
      if (p.layer == "CUT" && !p.closed && !p.segments.empty())
        result.remaining.push_back({part.id, endGap(p)});
  }
  return result;
}

}  // namespace sm::nesting
