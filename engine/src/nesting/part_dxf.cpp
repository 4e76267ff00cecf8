// A part's stored DXF is the sheet writer's source form of its entities
// alone; reading goes through the sheet DXF reader with all its refusals.
#include "sheetmetal/nesting/part_dxf.hpp"

#include "sheetmetal/sheet/dxf_reader.hpp"
#include "sheetmetal/sheet/sheet_geometry.hpp"

namespace sm::nesting {

sheet::PartLayout singlePartLayout(const std::vector<sheet::SheetEntity>& entities) {
  sheet::PartLayout layout;
  layout.placed = [&entities] {
    return std::vector<sheet::PlacedPart>{{"part", entities, std::nullopt, nullptr}};
  };
  return layout;
}

std::string sourceFormDxf(const std::vector<sheet::SheetEntity>& entities) {
  sheet::DxfConfig config;
  config.preserveSourceCircles = true;
  config.fullPrecision = true;
  return sheet::layoutDxf(singlePartLayout(entities), config);
}

std::vector<sheet::SheetEntity> readPartDxf(const std::string& text, const sheet::DxfLayerMapping* layers) {
  sheet::DxfDocument doc = sheet::parseDxfR12(text);
  return layers ? sheet::mapDxfLayers(doc, *layers).entities : std::move(doc.entities);
}

}  // namespace sm::nesting
