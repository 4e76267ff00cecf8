// The one-click preparation before device output: close small gaps, then
// switch common-edge cutting on where parts share edges and none overlap.
#include <algorithm>

#include "sheetmetal/nesting/contour_polygon.hpp"
#include "sheetmetal/nesting/editing.hpp"
#include "sheetmetal/nesting/layout_checks.hpp"
#include "sheetmetal/sheet/cutting_paths.hpp"

namespace sm::nesting {
namespace {

// Layouts with more parts than this skip the shared-edge search and keep commonEdge as it was.
constexpr size_t MAX_PARTS_FOR_EDGE_SEARCH = 120;

}  // namespace

OptimizeReport optimizeForCam(NestingLayout& layout, const OptimizeOptions& options) {
  OptimizeReport report;
  // Gaps are closed before the overlap check so it sees the repaired contours. The report first
  // records the setting as it stands, which every early return keeps.
  const CloseResult closed = closeOpenContours(layout, options.tolerance);
  report.closed = closed.closed;
  report.remainingOpen = closed.remaining;
  report.commonEdge = layout.commonEdge;
  if (!options.enableCommonEdge) return report;

  try {
    for (const auto& e : overlapReport(layoutCutPaths(layout), false)) {
      // Open-cut crossings and negligible areas do not count. Each part is listed once, by the
      // first id of its pair.
      if (e.open || e.area <= NEST_AREA_EPS) continue;
      if (std::find(report.overlapping.begin(), report.overlapping.end(), e.partA) ==
          report.overlapping.end())
        report.overlapping.push_back(e.partA);
    }
  } catch (const std::exception& e) {
    // Any exception from the check ends the run here, with its message kept and commonEdge
    // untouched.
    report.overlapCheckError = e.what();
    return report;
  }
  if (!report.overlapping.empty() || layout.parts.size() > MAX_PARTS_FOR_EDGE_SEARCH) return report;

  try {
    report.sharedEdges = static_cast<int>(commonEdges(layout, sheet::COMMON_EDGE_TOLERANCE).size());
  } catch (const std::exception&) {
    // A failing edge search counts as no shared edges, so commonEdge is not switched on.
    report.sharedEdges = 0;
  }
  // This step only switches common-edge cutting on; it never turns an existing setting off.
  if (report.sharedEdges > 0 && !layout.commonEdge) layout.commonEdge = true;
  report.commonEdge = layout.commonEdge;
  return report;
}

}  // namespace sm::nesting
