/*
 * Reads nesting options from a JSON object into NestOptions and writes nesting results and
 * utilization back out as JSON. numberOrNan and listOf keep absent or null keys apart from keys
 * that are present: a scalar that is present but not a number comes back as NaN rather than
 * nothing, while a bad list is refused at once. nestOptionsAsGiven copies the plain numbers
 * without looking at any layout, and nestOptionsFromJson adds rotations and lanes and checks the
 * sheet with the layout's gap. A stopped result is written as a lone flag.
 */
#include "sheetmetal/nesting/nest_json.hpp"

#include <cmath>
#include <limits>

#include "sheetmetal/nesting/nesting_error.hpp"

namespace sm::nesting {

// The most threads a request may ask for; a larger count is not refused, it just leaves the option
// unset.
constexpr double MAX_NEST_THREADS = 64;

// Nothing where obj is not an object or the key is missing or null; NaN where the key holds
// something other than a number, so "gap": "3" gives NaN but "gap": null gives nothing.
std::optional<double> numberOrNan(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  return it->is_number() ? it->get<double>() : NAN;
}

namespace {

// A list of numbers that `fits`, or nothing where the value is absent or
// null; anything else is refused with `message`.
template <typename T, typename Fits>
std::optional<std::vector<T>> listOf(const Json& obj, const char* key, Fits fits, const char* message) {
  if (!obj.is_object()) return std::nullopt;
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  // Any wrong element throws, so no partial list is ever returned; lanes [0, 1.5] is refused at
  // 1.5 because laneIndex needs a whole value.
  if (!it->is_array()) throw NestingError(message);
  std::vector<T> out;
  for (const auto& v : *it) {
    if (!v.is_number() || !fits(v.get<double>())) throw NestingError(message);
    // For lanes the cast is exact, since laneIndex has already required a whole value within int
    // range.
    out.push_back(static_cast<T>(v.get<double>()));
  }
  return out;
}

// Only NaN and the infinities are refused; negative angles or angles past a full turn pass as
// given.
bool finiteAngle(double a) { return std::isfinite(a); }

// Lane indices; whether each is below the lane count is for nesting to say.
bool laneIndex(double v) { return v >= 0 && v <= std::numeric_limits<int>::max() && v == std::floor(v); }

}  // namespace

NestOptions nestOptionsAsGiven(const Json& options) {
  NestOptions o;
  o.gap = numberOrNan(options, "gap");
  o.margin = numberOrNan(options, "margin");
  o.passes = numberOrNan(options, "passes");
  o.budgetMs = numberOrNan(options, "budgetMs");
  // Threads change nothing in the answer, so any odd value just means one.
  const std::optional<double> threads = numberOrNan(options, "threads");
  // The cast truncates, so 2.7 asks for 2 threads; 0.5, 65 and NaN leave threads unset.
  if (threads && *threads >= 1 && *threads <= MAX_NEST_THREADS) o.threads = static_cast<int>(*threads);
  return o;
}

NestOptions nestOptionsFromJson(const Json& options, const NestingLayout& layout) {
  NestOptions o = nestOptionsAsGiven(options);
  const double gap = nestingGap(layout, o.gap);
  o.rotations = listOf<double>(options, "rotations", finiteAngle, ROTATIONS_INVALID);
  // An empty list is present but names no angle, so it is refused like a malformed one; an absent
  // list leaves rotations unset.
  if (o.rotations && o.rotations->empty()) throw NestingError(ROTATIONS_INVALID);
  // Runs after rotations are checked and before lanes are read, so a bad rotations list is
  // reported before a sheet problem, and a sheet problem before bad lanes.
  requireNestableSheet(layout, gap);
  o.lanes = listOf<int>(options, "lanes", laneIndex, LANES_INVALID);
  return o;
}

Json utilizationJson(const Utilization& u) {
  return Json{
      {"area", u.area}, {"sheet", u.sheet}, {"ratio", u.ratio}, {"parts", u.parts}, {"onSheet", u.onSheet}};
}

Json nestResultJson(const NestResult& r) {
  // A stopped run writes only {"stopped": true}; placed, passes and every other field are left
  // out.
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
