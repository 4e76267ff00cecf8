// JSON form of a read DXF document, as the page receives it.
#pragma once

#include <functional>
#include <string_view>

#include "sheetmetal/sheet/dxf_reader.hpp"
#include "sheetmetal/sheet/geometry_json.hpp"

namespace sm::sheet {

void to_json(Json& j, const DxfDocument& d);
void from_json(const Json& j, DxfDocument& d);

// The same text as Json(d).dump(), written a piece at a time so that a large
// document never exists twice in memory: `write` takes each piece in order.
void writeDxfDocumentJson(const DxfDocument& d, const std::function<void(std::string_view)>& write);

}  // namespace sm::sheet
