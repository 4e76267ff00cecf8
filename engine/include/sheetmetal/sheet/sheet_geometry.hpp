// One millimetre drawing: its entities, notes and the contours its cutting
// layer forms; it writes itself as SVG and serves as a one-part layout.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sheetmetal/sheet/cutting_paths.hpp"
#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::sheet {

// What an export holds: "auto" (CUT and BEND, no notes) or "manual" (all).
struct DXFProfile {
  std::string name;
  std::optional<std::vector<std::string>> onlyLayers;  // none: every layer
  bool includeText = false;
};

DXFProfile dxfProfile(const std::string& name = "auto");  // refuses other names
std::vector<SheetEntity> filter(const DXFProfile& profile, const std::vector<SheetEntity>& entities);

struct SheetGeometry {
  std::string unit = "mm";
  std::vector<SheetEntity> entities;
  std::vector<SheetAnnotation> annotations;
  std::vector<CutPath> outerContour, holes;  // by nesting parity only
  std::vector<SheetEntity> bendLines, marks;
};

// Refuses a unit other than mm; fails with the path pipeline's messages.
SheetGeometry makeSheetGeometry(std::vector<SheetEntity> entities,
                                std::vector<SheetAnnotation> annotations = {},
                                const std::optional<std::string>& unit = std::nullopt);

// One placed part "sheet" holding the profile's entities as they are.
PartLayout sheetLayout(const SheetGeometry& g, const DXFProfile& profile);

std::string sheetSvg(const SheetGeometry& g, const DXFProfile& profile, double strokeWidth = 0.2);

struct DxfConfig {
  bool preserveSourceCircles = false;  // source form
  bool fullPrecision = false;
  CuttingConfig cutting;  // cutting-path form only
};

// Minimal R12 text, CR LF after every line.
std::string layoutDxf(const PartLayout& layout, const DxfConfig& config = {});

}  // namespace sm::sheet
