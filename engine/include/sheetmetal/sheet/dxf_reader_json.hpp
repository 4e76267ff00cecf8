// JSON form of a read DXF document, as the page receives it.
#pragma once

#include "sheetmetal/sheet/dxf_reader.hpp"
#include "sheetmetal/sheet/geometry_json.hpp"

namespace sm::sheet {

void to_json(Json& j, const DxfDocument& d);
void from_json(const Json& j, DxfDocument& d);

}  // namespace sm::sheet
