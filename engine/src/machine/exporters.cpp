#include "sheetmetal/machine/exporters.hpp"

#include "sheetmetal/machine/machine_config.hpp"
#include "sheetmetal/machine/machine_paths.hpp"
#include "sheetmetal/nesting/layout_checks.hpp"
#include "sheetmetal/nesting/nesting_layout.hpp"
#include "sheetmetal/sheet/sheet_geometry.hpp"
#include "sheetmetal/sheet/sheet_paths_json.hpp"

namespace sm::machine {
namespace {

// The layout with only the entities of one layer on its parts.
sheet::PartLayout layerView(const sheet::PartLayout& base, const std::string& layer) {
  sheet::PartLayout view = base;
  view.placed = [base, layer] {
    std::vector<sheet::PlacedPart> parts = base.placed();
    for (auto& p : parts) {
      std::vector<sheet::SheetEntity> kept;
      for (auto& e : p.entities)
        if (e.layer == layer) kept.push_back(std::move(e));
      p.entities = std::move(kept);
      p.bounds.reset();
    }
    return parts;
  };
  return view;
}

bool commonEdgeOn(const nesting::NestingLayout& layout, const Json& config) {
  return config.contains("commonEdge") ? config["commonEdge"] == true : layout.commonEdge;
}

std::string netContourDxf(const nesting::NestingLayout& layout, const Json& options) {
  if (given(options, "kerf") && numberOf(options["kerf"]) != 0)
    throw MachineError("CypCut DXF 为净轮廓；请将 App 割缝设为 0，并在 CypCut 中设置割缝补偿");
  nesting::validateCutLayout(layout, {commonEdgeOn(layout, options), options});
  return sheet::layoutDxf(layerView(layout.partLayout(), "CUT"), sheet::dxfConfigArg(options));
}

}  // namespace

std::string machineProgram(const nesting::NestingLayout& layout, const Json& config) {
  const std::vector<sheet::CutPath> paths = machinePaths(layout, config);
  const sheet::Bounds box = pathBounds(paths);
  Json options = config.is_object() ? config : Json::object();
  options["kerf"] = 0;
  options["stock"] = Json{{"minX", box.minX}, {"minY", box.minY}, {"maxX", box.maxX}, {"maxY", box.maxY}};
  return program(paths, options);
}

DeviceProgram deviceExport(const nesting::NestingLayout& layout, const Json& config) {
  const MachineConfig machine = machineConfig(config);
  Json options = config;
  for (auto& [key, value] : storedFields(machine)) options[key] = value;
  if (machine.postprocessor == "laser-cypcut")
    return {netContourDxf(layout, options), "dxf", "application/dxf"};
  return {machineProgram(layout, options), machine.fileExtension, "text/plain"};
}

}  // namespace sm::machine
