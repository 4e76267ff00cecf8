// JSON views of the tee models (their callables stay out).
#pragma once

#include <nlohmann/json.hpp>

#include "sheetmetal/kernel/common_json.hpp"
#include "sheetmetal/kernel/tee.hpp"

namespace sm::kernel {

void to_json(nlohmann::json& j, const TeeModel& v);
void to_json(nlohmann::json& j, const MiterPlane& v);
void to_json(nlohmann::json& j, const MiterPlaneFlat& v);
void to_json(nlohmann::json& j, const TeePiece& v);
void to_json(nlohmann::json& j, const TeePieceFlat& v);

}  // namespace sm::kernel
