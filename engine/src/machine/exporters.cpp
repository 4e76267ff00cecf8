/*
 * Turns a nesting layout into a machine file. The options are a net-contour DXF for the CypCut
 * post-processor, a DXF of the cut and bend layers, or a cut program for laser, plasma or a stored
 * device. Each route first reduces the parts to certain layers or validates the layout. The
 * program routes build cut paths and pass their bounding box as the stock, so corner mapping
 * always has a box.
 */
#include "sheetmetal/machine/exporters.hpp"

#include "sheetmetal/machine/machine_config.hpp"
#include "sheetmetal/machine/machine_paths.hpp"
#include "sheetmetal/nesting/layout_checks.hpp"
#include "sheetmetal/nesting/nesting_layout.hpp"
#include "sheetmetal/sheet/sheet_geometry.hpp"
#include "sheetmetal/sheet/sheet_paths_json.hpp"

namespace sm::machine {
namespace {

constexpr const char* CYPCUT = "laser-cypcut";

// The layout with only the entities of the given layers on its sheet parts.
// Ids, sources, stock, flags and the manual order stay, so sets are still
// cut together.
nesting::NestingLayout layersView(const nesting::NestingLayout& layout, std::initializer_list<const char*> layers) {
  nesting::NestingLayout view(layout.stock);
  view.commonEdge = layout.commonEdge;
  view.gap = layout.gap;
  view.cutOrder = layout.cutOrder;
  view.componentInstances = layout.componentInstances;
  for (const auto& part : layout.parts) {
    auto kept = std::make_shared<std::vector<sheet::SheetEntity>>();
    // Keeps the entities in their order. A part with no matching entity stays in the view with an
    // empty list.
    for (const auto& e : *part.entities)
      for (const char* layer : layers)
        if (e.layer == layer) kept->push_back(e);
    nesting::NestingPart copy = part;
    copy.entities = std::move(kept);
    view.parts.push_back(std::move(copy));
  }
  return view;
}

bool commonEdgeOn(const nesting::NestingLayout& layout, const Json& config) {
  // An explicit commonEdge key wins, and any value other than true turns it off, even when the
  // layout has it on.
  return config.contains("commonEdge") ? config["commonEdge"] == true : layout.commonEdge;
}

std::string netContourDxf(const nesting::NestingLayout& layout, const Json& options) {
  if (given(options, "kerf") && numberOf(options["kerf"]) != 0)
    throw MachineError("CypCut DXF 为净轮廓；请将 App 割缝设为 0，并在 CypCut 中设置割缝补偿");
  // Validation runs on the full layout, before the view drops every layer but CUT.
  nesting::validateCutLayout(layout, {commonEdgeOn(layout, options), options});
  return sheet::layoutDxf(layersView(layout, {"CUT"}).partLayout(), sheet::dxfConfigArg(options));
}

Json withMachine(const Json& config, const char* machineType) {
  Json options = config.is_object() ? config : Json::object();
  options["machineType"] = machineType;
  // The machine type is always overwritten. The post-processor defaults to the type plus -generic
  // only when none is given.
  if (!given(options, "postprocessor")) options["postprocessor"] = std::string(machineType) + "-generic";
  return options;
}

}  // namespace

nesting::NestingLayout autoView(const nesting::NestingLayout& layout) { return layersView(layout, {"CUT", "BEND"}); }

std::string autoDxf(const nesting::NestingLayout& layout, const Json& config) {
  const Json options = config.is_object() ? config : Json::object();
  const nesting::NestingLayout view = autoView(layout);
  // Unlike netContourDxf, this validates only when the options explicitly switch common edge on.
  if (options.contains("commonEdge") && options["commonEdge"] == true)
    nesting::validateCutLayout(view, {true, options});
  return sheet::layoutDxf(view.partLayout(), sheet::dxfConfigArg(options));
}

std::string machineProgram(const nesting::NestingLayout& layout, const Json& config) {
  const std::vector<sheet::CutPath> paths = machinePaths(layout, config);
  const sheet::Bounds box = pathBounds(paths);
  Json options = config.is_object() ? config : Json::object();
  // The program receives kerf 0 whatever the config held.
  options["kerf"] = 0;
  // This box becomes the stock that cornerMap reads, so a right or top start corner has a valid
  // maxX and maxY.
  options["stock"] = Json{{"minX", box.minX}, {"minY", box.minY}, {"maxX", box.maxX}, {"maxY", box.maxY}};
  return program(paths, options);
}

std::string laserExport(const nesting::NestingLayout& layout, const Json& config) {
  // CypCut output is only checked for laser. Plasma always gets a program.
  if (config.is_object() && config.value("postprocessor", Json()) == CYPCUT) return netContourDxf(layout, config);
  return machineProgram(layout, withMachine(config, "laser"));
}

std::string plasmaExport(const nesting::NestingLayout& layout, const Json& config) {
  return machineProgram(layout, withMachine(config, "plasma"));
}

DeviceProgram deviceExport(const nesting::NestingLayout& layout, const Json& config) {
  const MachineConfig machine = machineConfig(config);
  const nesting::NestingLayout view = autoView(layout);
  Json options = config;
  // Stored machine fields overwrite any keys of the same name in the given config.
  for (auto& [key, value] : storedFields(machine)) options[key] = value;
  // The stored fields already name the machine and its post-processor.
  if (machine.machineType == "laser" && machine.postprocessor == CYPCUT)
    return {netContourDxf(view, options), "dxf", "application/dxf"};
  return {machineProgram(view, options), machine.fileExtension, "text/plain"};
}

}  // namespace sm::machine
