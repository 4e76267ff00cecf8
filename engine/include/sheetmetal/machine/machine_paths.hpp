// Machine paths: the layout's cut paths made safe for a machine (kerf
// compensation, fragment clean-up, sheet check, orientation) and the box
// whose chosen corner is the machine's (0, 0).
#pragma once

#include <vector>

#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::machine {

inline constexpr double SHORTEST_FRAGMENT = 0.002;  // mm

// Drops cut segments shorter than `shortest` and splits each cut path where
// a gap is left; a gap is never bridged. Other layers pass unchanged.
std::vector<sheet::CutPath> cleanCutPaths(const std::vector<sheet::CutPath>& paths,
                                          double shortest = SHORTEST_FRAGMENT);

// Box of every segment of the "CUT" paths with arc extremes; zero box when none.
sheet::Bounds pathBounds(const std::vector<sheet::CutPath>& paths);

}  // namespace sm::machine
