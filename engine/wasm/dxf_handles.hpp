// The outside drawings the page holds by handle, for the entries that read them.
#pragma once

#include "entries.hpp"
#include "sheetmetal/sheet/dxf_reader.hpp"

namespace sm::api {

// The drawing a handle names, or null when it is unknown or freed.
const sheet::DxfDocument* drawingByHandle(const Json& handle);

}  // namespace sm::api
