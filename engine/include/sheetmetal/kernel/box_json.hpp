// JSON views of the valve and flange box parts.
#pragma once

#include <nlohmann/json.hpp>

#include "sheetmetal/kernel/box.hpp"
#include "sheetmetal/kernel/common_json.hpp"

namespace sm::kernel {

void to_json(nlohmann::json& j, const ValveSqModel& m);
void to_json(nlohmann::json& j, const BandPlate& b);
void to_json(nlohmann::json& j, const HalfPlate& p);
void to_json(nlohmann::json& j, const ValveBoxParts& p);
void to_json(nlohmann::json& j, const FlangeModel& m);
void to_json(nlohmann::json& j, const FlangeSector& s);
void to_json(nlohmann::json& j, const FlangeBoxParts& p);

}  // namespace sm::kernel
