// The bridge from the kernel's drawing records (user unit, y down, layer
// keys) to millimetre SheetGeometry (y up, manufacturing layer names).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sheetmetal/catalogue/output.hpp"
#include "sheetmetal/kernel/common.hpp"
#include "sheetmetal/kernel/profile.hpp"
#include "sheetmetal/sheet/sheet_geometry.hpp"

namespace sm::sheet {

struct LayerRow {
  std::string key, layer, label;
};
// cut, bend, roll, ctr, mark, in this order.
const std::vector<LayerRow>& layerTable();

struct FigureNote {
  double x = 0, y = 0, height = 0;
  std::string text, anchor;
  double angle = 0;
};

struct Figure {
  sm::kernel::Records geo;
  std::vector<FigureNote> annotations;  // drawing units, y down
};

// Drops open cut records that would cut twice or cut air.
sm::kernel::Records clean(const sm::kernel::Records& records);

SheetGeometry toSheet(const Figure& figure, double scale);

using Flatten = std::function<sm::kernel::PageOutline(const sm::kernel::ProfileSpec&)>;

SheetGeometry fromProfileFlat(const sm::kernel::PageOutline& flat, double scale, bool includeBends = false);

struct ProfileResult {
  sm::kernel::ProfileSpec profile;
  double cutWidth = 0;
};
ProfileResult profileResult(sm::kernel::ProfileSpec prof, std::optional<double> seam, const Flatten& flatten);

struct OutputSelection {
  bool automatic = false;
  bool nestCutOnly = false;
};

// The output's manufacturing geometry, or none for a missing or failed output.
std::optional<SheetGeometry> fromOutput(const sm::catalogue::ComponentOutput* output, double scale,
                                        const Flatten& flatten, OutputSelection selection = {});

SheetGeometry mergeCutGeometry(const SheetGeometry& drawing, const SheetGeometry& direct);
// None when some point exceeds maxCoordinate (drawing units).
std::optional<SheetGeometry> composeFigure(const Figure& figure, double scale, const SheetGeometry* direct,
                                           double maxCoordinate);

}  // namespace sm::sheet
