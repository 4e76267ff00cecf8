#include "sheetmetal/nesting/nest_json.hpp"

#include <cmath>

namespace sm::nesting {

constexpr double MAX_NEST_THREADS = 64;

std::optional<double> numberOrNan(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  return it->is_number() ? it->get<double>() : NAN;
}

NestOptions nestOptionsFromJson(const Json& options) {
  NestOptions o;
  o.gap = numberOrNan(options, "gap");
  o.margin = numberOrNan(options, "margin");
  o.passes = numberOrNan(options, "passes");
  o.budgetMs = numberOrNan(options, "budgetMs");
  // Threads change nothing in the answer, so any odd value just means one.
  const std::optional<double> threads = numberOrNan(options, "threads");
  if (threads && *threads >= 1 && *threads <= MAX_NEST_THREADS) o.threads = static_cast<int>(*threads);
  if (options.is_object() && options.contains("lanes") && !options["lanes"].is_null()) {
    const Json& l = options["lanes"];
    o.lanesValid = l.is_array();
    if (l.is_array()) {
      std::vector<double> lanes;
      for (const auto& k : l) lanes.push_back(k.is_number() ? k.get<double>() : NAN);
      o.lanes = lanes;
    }
  }
  if (options.is_object() && options.contains("rotations") && !options["rotations"].is_null()) {
    const Json& r = options["rotations"];
    o.rotationsValid = r.is_array();
    if (r.is_array()) {
      std::vector<double> angles;
      for (const auto& a : r) angles.push_back(a.is_number() ? a.get<double>() : NAN);
      o.rotations = angles;
    }
  }
  return o;
}

Json utilizationJson(const Utilization& u) {
  return Json{
      {"area", u.area}, {"sheet", u.sheet}, {"ratio", u.ratio}, {"parts", u.parts}, {"onSheet", u.onSheet}};
}

Json nestResultJson(const NestResult& r) {
  if (r.stopped) return Json{{"stopped", true}};
  Json oversize = Json::array();
  for (const auto& p : r.oversize)
    oversize.push_back({{"label", p.label}, {"page", p.page}, {"width", p.width}});
  return Json{{"placed", r.placed},
              {"passes", r.passes},
              {"unplaced", r.unplaced},
              {"approx", r.approx},
              {"usedHeight", r.usedHeight},
              {"utilization", utilizationJson(r.utilization)},
              {"setsSplit", r.setsSplit},
              {"setRanges", r.setRanges},
              {"oversize", oversize},
              {"touching", r.touching},
              {"lane", r.lane},
              {"rank", r.rank}};
}

}  // namespace sm::nesting
