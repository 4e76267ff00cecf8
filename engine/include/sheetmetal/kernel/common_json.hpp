// JSON views of the drawing records every kernel model carries.
#pragma once

#include <nlohmann/json.hpp>

#include "sheetmetal/kernel/common.hpp"

namespace sm::kernel {

void to_json(nlohmann::json& j, const ArcSpan& a);
void to_json(nlohmann::json& j, const DrawingRecord& r);

}  // namespace sm::kernel
