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

namespace {

// A list of numbers, each entry that is no number as NaN; `valid` turns false
// when the value is there but no list.
std::optional<std::vector<double>> numbersOrNan(const Json& obj, const char* key, bool& valid) {
  if (!obj.is_object()) return std::nullopt;
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  valid = it->is_array();
  if (!valid) return std::nullopt;
  std::vector<double> out;
  for (const auto& v : *it) out.push_back(v.is_number() ? v.get<double>() : NAN);
  return out;
}

}  // namespace

NestOptions nestOptionsFromJson(const Json& options) {
  NestOptions o;
  o.gap = numberOrNan(options, "gap");
  o.margin = numberOrNan(options, "margin");
  o.passes = numberOrNan(options, "passes");
  o.budgetMs = numberOrNan(options, "budgetMs");
  // Threads change nothing in the answer, so any odd value just means one.
  const std::optional<double> threads = numberOrNan(options, "threads");
  if (threads && *threads >= 1 && *threads <= MAX_NEST_THREADS) o.threads = static_cast<int>(*threads);
  o.lanes = numbersOrNan(options, "lanes", o.lanesValid);
  o.rotations = numbersOrNan(options, "rotations", o.rotationsValid);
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
