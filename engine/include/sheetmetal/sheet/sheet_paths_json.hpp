// JSON form of layouts, path and writer settings and drawings, as the page,
// the command line and the tests send them.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "sheetmetal/sheet/sheet_geometry.hpp"

namespace sm::sheet {

using Json = nlohmann::json;

// {placed: [{id, entities, bounds?, source?}], parts?: [{id, source}]}; the
// parts list answers the layout's part lookup.
PartLayout layoutArg(const Json& j);
CuttingConfig cuttingConfigArg(const Json& config);
OrderConfig orderConfigArg(const Json& config);
DxfConfig dxfConfigArg(const Json& config);
// Absent or null gives 1e-6; anything but a number is refused by the checks.
double toleranceArg(const Json& args, const char* key);
// Absent or null gives `absent`; a non-number NaN, which the checks refuse.
double numberOr(const Json& args, const char* key, double absent);
std::optional<Corner> cornerArg(const Json& args, const char* key);
std::string profileNameArg(const Json& args, const char* key, const std::string& absent);
Json profileArg(const Json& args, const char* key, const std::string& absent);
// {unit?, entities?, annotations?}; with `classify` the contours are built too.
SheetGeometry sheetGeometryArg(const Json& args, bool classify);

void to_json(Json& j, const SheetGeometry& g);
void to_json(Json& j, const DXFProfile& p);

}  // namespace sm::sheet
