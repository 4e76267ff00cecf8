// The layout check in two steps, for a caller that orders the cutting paths
// itself and uses them for more than the check.
#pragma once

#include <optional>
#include <vector>

#include "sheetmetal/nesting/contour_polygon.hpp"
#include "sheetmetal/nesting/layout_checks.hpp"
#include "sheetmetal/sheet/cutting_paths.hpp"

namespace sm::nesting {

// The order the check cuts the parts in.
sheet::OrderConfig cutCheckOrder(const CutLayoutConfig& config);
// The sheet check that comes before any path is made.
void checkCutSheet(const sheet::Stock& stock);

// The contour polygons (at NEST_TOL) of one list of paths, by path index,
// each made when first asked for: the check and the kerf compensation of the
// same paths sample each contour once.
class ContourPolygons {
 public:
  explicit ContourPolygons(size_t pathCount) : polygons_(pathCount) {}
  const geometry::GridPath& of(size_t index, const std::vector<sheet::PathSegment>& segments) {
    if (!polygons_[index]) polygons_[index] = contourPolygon(segments);
    return *polygons_[index];
  }

 private:
  std::vector<std::optional<geometry::GridPath>> polygons_;
};

// overlapReport taking each closed contour's polygon from `contours`, made
// for these same paths.
std::vector<OverlapEntry> overlapReport(const std::vector<sheet::CutPath>& paths, bool allowSharedEdges,
                                        ContourPolygons& contours);

// overlapReport in two halves, the one after the other: the duplicate edges
// and each part's own contours, then parts against parts and open cuts
// crossing other parts.
std::vector<OverlapEntry> overlapWithinParts(const std::vector<sheet::CutPath>& paths, bool allowSharedEdges,
                                             ContourPolygons& contours);
std::vector<OverlapEntry> overlapBetweenParts(const std::vector<sheet::CutPath>& paths,
                                              ContourPolygons& contours);

// validateCutLayout in two halves, the one after the other: the first refuses
// what the parts' own contours refuse (with every overlap named), the second
// parts against parts and then the sheet's edge.
void validateCutLayoutWithinParts(const NestingLayout& layout, const CutLayoutConfig& config,
                                  const std::vector<sheet::CutPath>& ordered, ContourPolygons& contours);
void validateCutLayoutBetweenParts(const NestingLayout& layout, const CutLayoutConfig& config,
                                   const std::vector<sheet::CutPath>& ordered, ContourPolygons& contours);
// The second half's last step alone: is every drawn cut within the sheet.
void validateCutLayoutWithinSheet(const NestingLayout& layout, const CutLayoutConfig& config,
                                  const std::vector<sheet::CutPath>& ordered);

// validateCutLayout on paths already ordered in cutCheckOrder (orderedPaths
// of the layout's parts), after checkCutSheet.
void validateCutLayout(const NestingLayout& layout, const CutLayoutConfig& config,
                       const std::vector<sheet::CutPath>& ordered);
void validateCutLayout(const NestingLayout& layout, const CutLayoutConfig& config,
                       const std::vector<sheet::CutPath>& ordered, ContourPolygons& contours);

}  // namespace sm::nesting
