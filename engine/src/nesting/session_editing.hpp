// The editing operations the session's actions call, each answering what the
// action answers. They live with the layout editing code; this narrow seam
// keeps the session independent of how they are built.
#pragma once

#include <string>
#include <vector>

#include "sheetmetal/nesting/nesting_layout.hpp"

namespace sm::nesting::session_editing {

Json rotateInPlace(NestingLayout& layout, const std::string& id, double angle);
Json mirrorInPlace(NestingLayout& layout, const std::string& id, const std::string& axis);
int joinCommonEdges(NestingLayout& layout, const std::vector<std::string>& ids);
Json duplicateUp(NestingLayout& layout, const std::string& id, double gap);
Json optimizeForCam(NestingLayout& layout, double tolerance, bool enableCommonEdge);
Json repeat(NestingLayout& layout, const std::string& id, const Json& options);
Json split(NestingLayout& layout, const std::string& id, const Json& line);

}  // namespace sm::nesting::session_editing
