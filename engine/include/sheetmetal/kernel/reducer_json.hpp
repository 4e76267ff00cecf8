// JSON views of the reducer, cone, band and cap models.
#pragma once

#include <nlohmann/json.hpp>

#include "sheetmetal/kernel/common_json.hpp"
#include "sheetmetal/kernel/reducer.hpp"

namespace sm::kernel {

void to_json(nlohmann::json& j, const SectorPiece& v);
void to_json(nlohmann::json& j, const ReducerModel& v);
void to_json(nlohmann::json& j, const ReducerShape& v);
void to_json(nlohmann::json& j, const TriModel& v);
void to_json(nlohmann::json& j, const TriFlat& v);
void to_json(nlohmann::json& j, const ConeModel& v);
void to_json(nlohmann::json& j, const BandModel& v);
void to_json(nlohmann::json& j, const CapModel& v);

}  // namespace sm::kernel
