// duct-set <n>: a project of n mixed parts cut from fixed catalogue runs, the
// stand-in job for nesting checks and benchmarks. Same n, same bytes.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli_input.hpp"
#include "cut_circle.hpp"
#include "entries.hpp"
#include "sheetmetal/component_drawing/drawing_adapter.hpp"
#include "sheetmetal/component_drawing/drawing_adapter_json.hpp"
#include "sheetmetal/machine/project_file.hpp"
#include "sheetmetal/nesting/part_dxf.hpp"
#include "sheetmetal/sheet/sheet_geometry.hpp"
#include "verbs.hpp"

namespace sm::cli {
namespace {

using Json = nlohmann::json;
using sm::sheet::SheetEntity;

constexpr int MAX_DUCT_SET = 5000;

struct FixedRun {
  const char* k;
  Json vals;
};

// Duct sides, square-to-round, cone sectors, elbow pages, heads and plates.
std::vector<FixedRun> fixedRuns() {
  return {
      {"v6", {{"v6_w1", "300"}, {"v6_l1", "200"}, {"v6_w2", "200"}, {"v6_l2", "150"}}},
      {"s1", {{"s1_L", "300"}, {"s1_W", "300"}, {"s1_C", "800"}}},
      {"r3", Json::object()},
      {"e1", Json::object()},
      {"h2", Json::object()},
      {"h1", Json::object()},
      {"t1", Json::object()},
      {"v6", {{"v6_w1", "200"}, {"v6_l1", "120"}, {"v6_w2", "150"}, {"v6_l2", "90"}}},
  };
}

// A cut piece as the workgroup stores it: the records through the drawing
// adapter into the automatic DXF, and that DXF read back as a part.
std::vector<SheetEntity> pieceEntities(const Json& geo) {
  const sheet::SheetGeometry g = sheet::toSheet(sheet::Figure{sheet::recordsArg(geo), {}}, 1.0);
  return nesting::readPartDxf(sheet::layoutDxf(sheet::sheetLayout(g, sheet::dxfProfile("auto"))));
}

struct Piece {
  std::string label;
  std::vector<SheetEntity> entities;
};

std::vector<Piece> piecePool() {
  std::vector<Piece> pool;
  for (const auto& run : fixedRuns()) {
    const Json req{{"k", run.k}, {"vals", run.vals}, {"unit", "mm"}, {"machining", "AUTO"}};
    const Json answer = Json::parse(api::callEntry("run", req.dump()));
    if (!answer.value("ok", false)) continue;
    for (const auto& piece : answer["value"].value("cutPieces", Json::array())) {
      Piece p{piece.value("label", std::string(run.k)), pieceEntities(piece.value("geo", Json::array()))};
      const int copies = std::max(1, piece.value("perComponent", 1));
      for (int i = 0; i < copies; ++i) pool.push_back(p);
    }
  }
  for (auto [outer, inner] : {std::pair{150.0, 120.0}, std::pair{250.0, 210.0}})
    pool.push_back({"法兰", {cutCircle(outer), cutCircle(inner)}});
  return pool;
}

}  // namespace

int ductSetVerb(const Args& args) {
  if (args.size() != 1) return std::cerr << "usage: sheetmetal-cli duct-set <n>   (1 to 5000)\n", 2;
  const auto n = strictNumber(args[0]);
  if (!n || *n < 1 || *n > MAX_DUCT_SET || *n != std::floor(*n))
    return std::cerr << badNumberMessage("duct-set", args[0]) << "\n", 2;
  const std::vector<Piece> pool = piecePool();
  sm::nesting::NestingLayout layout({1500, 3000});
  for (int i = 0; i < static_cast<int>(*n); ++i) {
    const Piece& p = pool[i % pool.size()];
    layout.addEntities(p.entities).label = p.label;
  }
  try {
    std::cout << sm::nesting::serializeProject(layout);
  } catch (const std::exception& e) {
    return std::cerr << api::reportedMessage(e) << "\n", 1;
  }
  return 0;
}

}  // namespace sm::cli
