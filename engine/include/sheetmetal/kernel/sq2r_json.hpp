// JSON views of the square-to-round models and developments.
#pragma once

#include <nlohmann/json.hpp>

#include "sheetmetal/kernel/common_json.hpp"
#include "sheetmetal/kernel/sq2r.hpp"

namespace sm::kernel {

// Declared in the same namespace as the types so that nlohmann::json finds them by
// argument-dependent lookup: assigning a model to a json value, or converting one nested in
// another, calls these without naming them.
void to_json(nlohmann::json& j, const Sq2rLine& v);
void to_json(nlohmann::json& j, const Sq2rModel& v);
void to_json(nlohmann::json& j, const Sq2rOffModel& v);
void to_json(nlohmann::json& j, const SqVertex& v);
void to_json(nlohmann::json& j, const SqPiece& v);
void to_json(nlohmann::json& j, const SqCornerNotch& v);
void to_json(nlohmann::json& j, const SqDevelopment& v);
void to_json(nlohmann::json& j, const SqFlatGeometry& v);

}  // namespace sm::kernel
