// Editing reports as the page reads them.
#pragma once

#include <vector>

#include "sheetmetal/nesting/editing.hpp"

namespace sm::nesting {

Json openPathsJson(const std::vector<OpenPath>& paths);
Json optimizeReportJson(const OptimizeReport& r);

}  // namespace sm::nesting
