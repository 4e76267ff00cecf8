// Cutting paths as answer text, byte for byte as the JSON library dumps them,
// without building each segment as a tree first: a sheet of machine paths is
// tens of thousands of segments.
#pragma once

#include <string>
#include <vector>

#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::api {

// Refuses a path holding a non-finite number, as an answer checked by
// requireFinite would.
void appendCutPaths(std::string& out, const std::vector<sheet::CutPath>& paths);

}  // namespace sm::api
