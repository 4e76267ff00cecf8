// JSON views of the elbow, door and cold-formed models.
#pragma once

#include <nlohmann/json.hpp>

#include "sheetmetal/kernel/common_json.hpp"
#include "sheetmetal/kernel/elbow.hpp"

namespace sm::kernel {

void to_json(nlohmann::json& j, const ElbowStation& s);
void to_json(nlohmann::json& j, const ElbowModel& m);
void to_json(nlohmann::json& j, const DoorModel& m);
void to_json(nlohmann::json& j, const Cold12Model& m);
void to_json(nlohmann::json& j, const Cold16Model& m);

}  // namespace sm::kernel
