// A part's geometry as DXF text in its source form (each entity as its own
// LINE and ARC segments, circles kept whole, numbers unrounded) and back.
// The project file stores this text and checks the entities against it.
#pragma once

#include <string>
#include <vector>

#include "sheetmetal/sheet/dxf_reader.hpp"
#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::nesting {

std::string sourceFormDxf(const std::vector<sheet::SheetEntity>& entities);
// With a layer mapping, the drawing's layers are mapped as on import.
std::vector<sheet::SheetEntity> readPartDxf(const std::string& text,
                                            const sheet::DxfLayerMapping* layers = nullptr);

// The entities as the one placed part of a layout; `entities` must outlive it.
sheet::PartLayout singlePartLayout(const std::vector<sheet::SheetEntity>& entities);

}  // namespace sm::nesting
