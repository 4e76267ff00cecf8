// A part's geometry as DXF text in its source form (each entity as its own
// LINE and ARC segments, circles kept whole, numbers unrounded) and back.
// The project file stores this text and checks the entities against it.
#pragma once

#include <string>
#include <vector>

#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::nesting {

std::string sourceFormDxf(const std::vector<sheet::SheetEntity>& entities);
std::vector<sheet::SheetEntity> readPartDxf(const std::string& text);

inline constexpr const char* DXF_NUMBER_INVALID = "DXF 坐标无效";
inline constexpr const char* DXF_LAYER_INVALID = "图层名称无效";
inline constexpr const char* DXF_UNREADABLE = "DXF 文件无法读取";

}  // namespace sm::nesting
