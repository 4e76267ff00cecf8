// JSON views of the head gores and their hole rows.
#pragma once

#include <nlohmann/json.hpp>

#include "sheetmetal/kernel/common_json.hpp"
#include "sheetmetal/kernel/head.hpp"

namespace sm::kernel {

void to_json(nlohmann::json& j, const GoreModel& g);
void to_json(nlohmann::json& j, const HoleRow& r);
void to_json(nlohmann::json& j, const HeadCut& c);

}  // namespace sm::kernel
