// From the placed entities of a layout to the paths a cutting machine
// follows: common edges cut once, loose lines stitched into contours, parts
// cut set by set with inner cuts first, each cut starting near the last.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sheetmetal/sheet/geometry_core.hpp"
#include "sheetmetal/sheet/mm_tolerances.hpp"

namespace sm::sheet {

// Nesting positions lie on a 0.0001 mm grid: nominally touching edges may
// differ by a few micrometres and must still count as one edge.
inline constexpr double COMMON_EDGE_TOLERANCE = 1e-4;
// Two path ends coincide within this (mm).

inline constexpr const char* TOLERANCE_ERROR = "共边容差必须为正数";
inline constexpr const char* CORNER_ERROR = "切割起点无效";

struct Range {
  double lo = 0, hi = 0;
};

// The range of straight a covered by straight b, if any.
std::optional<Range> lineOverlap(const PathSegment& a, const PathSegment& b,
                                 double tolerance = COINCIDENT_MM);
// The parameter ranges of a that coincide with b, unmerged.
std::vector<Range> overlappingRanges(const PathSegment& a, const PathSegment& b,
                                     double tolerance = COINCIDENT_MM);

struct CuttingConfig {
  bool commonEdge = false;
  std::optional<double> commonEdgeTolerance;  // NaN is refused
  std::vector<std::string> partOrder;
};

// Raw paths {partId, layer, segments}, part by part.
std::vector<CutPath> cuttingPaths(const PartLayout& layout, const CuttingConfig& config = {});

enum class Corner { BottomLeft, BottomRight, TopLeft, TopRight };
// "" means none; anything but the four names is refused.
std::optional<Corner> parseCorner(const std::string& name);

struct OrderConfig {
  std::optional<Corner> startCorner;  // none: no distance term, no orientation
  std::vector<std::string> cutOrder;
  bool commonEdge = false;
  std::optional<double> commonEdgeTolerance;
};

std::vector<CutPath> orderedPaths(const PartLayout& layout, const OrderConfig& config = {});
// The endpoint join of orderedPaths on its own: open paths of one part and
// layer chained where exactly one other end meets.
std::vector<CutPath> joinOpenPaths(std::vector<CutPath> paths);
std::vector<CutPath> orientPaths(std::vector<CutPath> paths, std::optional<Corner> corner);

// ---- shared by the pipeline's stages ----------------------------------------------
bool near(Point a, Point b, double tolerance = COINCIDENT_MM);
// Box of one segment with its arc extremes.
Bounds segmentBox(const PathSegment& s);
Bounds pathBox(const std::vector<PathSegment>& segments);
Bounds unite(const Bounds& a, const Bounds& b);
bool boxesTouch(const Bounds& a, const Bounds& b, double margin);
// Segment order reversed, ends swapped, arc directions flipped.
std::vector<PathSegment> reversedSegments(const std::vector<PathSegment>& segments);
// Half the absolute shoelace sum with exact arc terms.
double enclosedArea(const std::vector<PathSegment>& segments);

}  // namespace sm::sheet
