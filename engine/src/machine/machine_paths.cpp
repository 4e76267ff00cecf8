// The paths a machine cuts: the layout validated, compensated, cleaned,
// checked against the sheet and oriented from the start corner.
#include "sheetmetal/machine/machine_paths.hpp"

#include <cmath>
#include <exception>

#include "machine/ordered_cuts.hpp"
#include "sheetmetal/machine/postprocessors.hpp"
#include "sheetmetal/nesting/cut_check_order.hpp"
#include "sheetmetal/nesting/nesting_layout.hpp"
#include "sheetmetal/sheet/cutting_paths.hpp"
#include "sheetmetal/sheet/sheet_paths_json.hpp"

namespace sm::machine {
namespace {

constexpr double SHEET_EDGE = 0.001;  // mm

bool commonEdgeOn(const nesting::NestingLayout& layout, const Json& config) {
  return config.contains("commonEdge") ? config["commonEdge"] == true : layout.commonEdge;
}

void checkWithinSheet(const nesting::NestingLayout& layout, const std::vector<sheet::CutPath>& paths) {
  const sheet::Stock& s = layout.stock;
  if (!(s.width > 0 && s.height > 0)) return;
  const sheet::Bounds b = pathBounds(paths);
  if (paths.empty()) return;
  if (b.minX < -SHEET_EDGE || b.minY < -SHEET_EDGE || b.maxX > s.width + SHEET_EDGE ||
      b.maxY > s.height + SHEET_EDGE)
    throw MachineError("补偿后的切割路径超出板界，请移动零件或增大板材");
}

}  // namespace

namespace {

// From this kerf up, compensation offsets the very polygons the layout check
// sampled, by at least twenty-five times their sampling error: every part
// comes out holding all it held as drawn. Once the compensated paths pass the
// overlap report, the drawn paths would pass its parts-against-parts half too.
constexpr double KERF_CHECKED_ONCE = 0.1;  // mm

std::vector<sheet::CutPath> compensatedAndCleaned(const nesting::NestingLayout& layout, const Json& config,
                                                  const OrderedCuts& ordered, bool commonEdge) {
  std::vector<sheet::CutPath> compensated = compensatedPaths(layout, config, ordered);
  return commonEdge ? cleanCutPaths(compensated) : std::move(compensated);
}

void refuseKerfOverlap(const std::vector<sheet::CutPath>& paths, double kerf) {
  if (kerf > 0 && !nesting::overlapReport(paths).empty())
    throw MachineError("割缝补偿后零件重叠；若同组有多片，请先剪切分组，再移动零件留出间距");
}

}  // namespace

std::vector<sheet::CutPath> machinePaths(const nesting::NestingLayout& layout, const Json& config) {
  const bool commonEdge = commonEdgeOn(layout, config);
  // The check and the compensation usually cut the parts in the same order:
  // the paths and their contour polygons are made once for both.
  const nesting::CutLayoutConfig check{commonEdge, config};
  nesting::checkCutSheet(layout.stock);
  const sheet::OrderConfig checkOrder = nesting::cutCheckOrder(check);
  std::vector<sheet::CutPath> ordered = sheet::orderedPaths(layout.partLayout(), checkOrder);
  nesting::ContourPolygons contours(ordered.size());
  const double kerf = given(config, "kerf") ? numberOf(config["kerf"]) : 0;
  std::vector<sheet::CutPath> paths;
  if (!commonEdge && kerf >= KERF_CHECKED_ONCE) {
    // The drawn parts against each other only when something after refuses,
    // so that a refusal is the same sentence the full check gives first.
    nesting::validateCutLayoutWithinParts(layout, check, ordered, contours);
    std::exception_ptr beyondSheet;
    try {
      nesting::validateCutLayoutWithinSheet(layout, check, ordered);
    } catch (const UserError&) {
      beyondSheet = std::current_exception();
    }
    try {
      paths = compensatedAndCleaned(layout, config, {checkOrder, &ordered, &contours}, commonEdge);
      refuseKerfOverlap(paths, kerf);
    } catch (const std::exception&) {
      const std::vector<sheet::CutPath> drawn = sheet::orderedPaths(layout.partLayout(), checkOrder);
      nesting::validateCutLayoutBetweenParts(layout, check, drawn, contours);
      throw;
    }
    if (beyondSheet) std::rethrow_exception(beyondSheet);
  } else {
    nesting::validateCutLayout(layout, check, ordered, contours);
    paths = compensatedAndCleaned(layout, config, {checkOrder, &ordered, &contours}, commonEdge);
    refuseKerfOverlap(paths, kerf);
  }
  checkWithinSheet(layout, paths);
  const std::optional<sheet::Corner> corner = sheet::cornerArg(config, "startCorner");
  return corner ? sheet::orientPaths(std::move(paths), corner) : paths;
}

}  // namespace sm::machine
