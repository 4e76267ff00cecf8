// Polygon entry points over the Clipper grid, so the page's tests can see the
// WebAssembly build's Clipper give the native build's answers.
#include "entries.hpp"
#include "sheetmetal/geometry/clipper_adapter.hpp"
#include "sheetmetal/sheet/geometry_json.hpp"

namespace sm::api {
namespace {

// {polygon: [{x, y}...]} -> {area (mm²), counterClockwise, grid: [[X, Y]...]}
Json polygonInfo(const Json& args) {
  const auto polygon = args.value("polygon", Json::array()).get<geometry::Polygon>();
  Json grid = Json::array();
  for (const auto& p : geometry::toGridPath(polygon)) grid.push_back({p.X, p.Y});
  return Json{{"area", geometry::polygonArea(polygon)},
              {"counterClockwise", geometry::counterClockwise(polygon)},
              {"grid", grid}};
}

}  // namespace

void addGeometryEntries(EntryTable& t) { t["geometry.polygonInfo"] = polygonInfo; }

}  // namespace sm::api
