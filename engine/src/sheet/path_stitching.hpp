// Stitching raw cutting paths back into contours (inside the pipeline only).
#pragma once

#include <utility>
#include <vector>

#include "sheetmetal/sheet/cutting_paths.hpp"

namespace sm::sheet {

struct WorkPath {
  CutPath path;
  int part = 0;  // the same number for the same part id
};

using PointKey = std::pair<long long, long long>;
// Coordinates times 1e6, rounded halves upward.
PointKey pointKey(Point p);

// Stages A (consecutive runs), B (interleaved directed contours) and C
// (duplicated seams) over the single straight CUT paths of each part.
void stitchLineContours(std::vector<WorkPath>& paths);
// Stage D: joins open paths end to end where exactly one other end meets.
void joinEndpoints(std::vector<WorkPath>& paths);

}  // namespace sm::sheet
