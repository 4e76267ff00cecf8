// JSON views of the plate and box-sheet models.
#pragma once

#include <nlohmann/json.hpp>

#include "sheetmetal/kernel/common_json.hpp"
#include "sheetmetal/kernel/plate.hpp"

namespace sm::kernel {

void to_json(nlohmann::json& j, const VariablePlate& p);
void to_json(nlohmann::json& j, const TriangleSolution& s);
void to_json(nlohmann::json& j, const BoxSheet& s);
void to_json(nlohmann::json& j, const BoxSheetFlat& f);

}  // namespace sm::kernel
