// duct-set <n>: a project of n mixed parts cut from fixed catalogue runs, the
// stand-in job for nesting checks and benchmarks. Same n, same bytes.
#include <algorithm>
#include <cctype>
#include <iostream>
#include <nlohmann/json.hpp>

#include "entries.hpp"
#include "sheetmetal/nesting/project_file.hpp"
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

SheetEntity entityOf(const Json& geo) {
  SheetEntity e;
  std::string layer = geo.value("l", std::string("cut"));
  std::transform(layer.begin(), layer.end(), layer.begin(), [](unsigned char c) { return std::toupper(c); });
  e.layer = layer;
  if (geo.contains("circ") && geo["circ"].is_array()) {
    const Json& c = geo["circ"];
    e.type = "CIRCLE";
    e.x = c[0].get<double>(), e.y = c[1].get<double>(), e.r = c[2].get<double>();
    e.points = {{e.x, e.y}};
    return e;
  }
  e.type = "POLYLINE";
  for (const auto& p : geo["p"]) e.points.push_back({p[0].get<double>(), p[1].get<double>()});
  e.closed = geo.value("c", false);
  e.bulges.assign(e.points.size(), 0);
  return e;
}

struct Piece {
  std::string label;
  std::vector<SheetEntity> entities;
};

SheetEntity ringCircle(double r) {
  SheetEntity e;
  e.type = "CIRCLE";
  e.layer = "CUT";
  e.x = e.y = 0;
  e.r = r;
  e.points = {{0, 0}};
  return e;
}

std::vector<Piece> piecePool() {
  std::vector<Piece> pool;
  for (const auto& run : fixedRuns()) {
    const Json req{{"k", run.k}, {"vals", run.vals}, {"unit", "mm"}, {"machining", "AUTO"}};
    const Json answer = Json::parse(api::callEntry("run", req.dump()));
    if (!answer.value("ok", false)) continue;
    for (const auto& piece : answer["value"].value("cutPieces", Json::array())) {
      Piece p{piece.value("label", std::string(run.k)), {}};
      for (const auto& geo : piece.value("geo", Json::array()))
        if (geo.contains("p") && geo["p"].size() >= 2) p.entities.push_back(entityOf(geo));
      if (p.entities.empty()) continue;
      const int copies = std::max(1, piece.value("perComponent", 1));
      for (int i = 0; i < copies; ++i) pool.push_back(p);
    }
  }
  for (auto [outer, inner] : {std::pair{150.0, 120.0}, std::pair{250.0, 210.0}})
    pool.push_back({"法兰", {ringCircle(outer), ringCircle(inner)}});
  return pool;
}

}  // namespace

int ductSetVerb(const Args& args) {
  int n = 0;
  try {
    if (args.size() == 1) n = std::stoi(args[0]);
  } catch (const std::exception&) {
  }
  if (n < 1 || n > MAX_DUCT_SET) return std::cerr << "usage: sheetmetal-cli duct-set <n>   (1 to 5000)\n", 2;
  const std::vector<Piece> pool = piecePool();
  sm::nesting::NestingLayout layout({1500, 3000});
  for (int i = 0; i < n; ++i) {
    const Piece& p = pool[i % pool.size()];
    layout.addEntities(p.entities).label = p.label;
  }
  try {
    std::cout << sm::nesting::serializeProject(layout);
  } catch (const std::exception& e) {
    return std::cerr << e.what() << "\n", 1;
  }
  return 0;
}

}  // namespace sm::cli
