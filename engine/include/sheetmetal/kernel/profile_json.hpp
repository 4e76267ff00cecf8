// JSON views of the unfolding curves, elbow sets and sheet patterns (and a profile read back).
#pragma once

#include <nlohmann/json.hpp>

#include "sheetmetal/kernel/common_json.hpp"
#include "sheetmetal/kernel/elbow_json.hpp"
#include "sheetmetal/kernel/profile.hpp"

namespace sm::kernel {

void to_json(nlohmann::json& j, const ProfileSpec& s);
void from_json(const nlohmann::json& j, ProfileSpec& s);
void to_json(nlohmann::json& j, const PageOutline& o);
void to_json(nlohmann::json& j, const ElbowSet& s);
void to_json(nlohmann::json& j, const ElbowFigureOptions& o);
void to_json(nlohmann::json& j, const SheetPattern& s);
void to_json(nlohmann::json& j, const VariantPattern& v);

}  // namespace sm::kernel
