// Machine paths: the layout's cut paths made safe for a machine (kerf
// compensation, fragment clean-up, sheet check, orientation) and the box
// whose chosen corner is the machine's (0, 0).
#pragma once

#include <vector>

#include "sheetmetal/geometry/clipper_adapter.hpp"
#include "sheetmetal/machine/js_value.hpp"
#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::machine {

inline constexpr double SHORTEST_FRAGMENT = 0.002;  // mm

// Drops cut segments shorter than `shortest` and splits each cut path where
// a gap is left; a gap is never bridged. Other layers pass unchanged.
std::vector<sheet::CutPath> cleanCutPaths(const std::vector<sheet::CutPath>& paths,
                                          double shortest = SHORTEST_FRAGMENT);

// The offset clean-up may only drop raw points, each kept once, and none it
// drops may lie further than 0.001 mm from the segment of its kept
// neighbours (cyclically); otherwise it throws the refusal.
void checkCleanUp(const geometry::GridPath& raw, const geometry::GridPath& cleaned);

// Box of every segment of the "CUT" paths with arc extremes; zero box when none.
sheet::Bounds pathBounds(const std::vector<sheet::CutPath>& paths);

}  // namespace sm::machine

namespace sm::nesting {
class NestingLayout;
}

namespace sm::machine {

// The settings the path functions read, as the page passes them: kerf,
// openPathPolicy, startCorner, commonEdge, cutOrder, commonEdgeTolerance.
// The cut order comes from the layout when the settings give none.
std::vector<sheet::CutPath> compensatedPaths(const nesting::NestingLayout& layout, const Json& config);

// Validated, compensated, cleaned and oriented paths for device output and
// the trial run.
std::vector<sheet::CutPath> machinePaths(const nesting::NestingLayout& layout, const Json& config);

}  // namespace sm::machine
