// JSON view of the ear box model.
#pragma once

#include <nlohmann/json.hpp>

#include "sheetmetal/kernel/box_json.hpp"
#include "sheetmetal/kernel/common_json.hpp"
#include "sheetmetal/kernel/lugbox.hpp"

namespace sm::kernel {

void to_json(nlohmann::json& j, const EarBoxModel& m);

}  // namespace sm::kernel
