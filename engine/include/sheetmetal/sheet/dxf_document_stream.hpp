// The read DXF document written straight to a stream as the same JSON text
// its to_json form dumps, without building that tree: a large drawing's
// answer costs little more than its bytes.
#pragma once

#include <ostream>

#include "sheetmetal/sheet/dxf_reader.hpp"

namespace sm::sheet {

void writeDxfDocumentJson(std::ostream& out, const DxfDocument& document);

}  // namespace sm::sheet
