// Every component, every mode, over a fixed-seed spread of inputs around the
// defaults: the outlines a cutting machine receives must be sound whatever our
// formulas say. Numbers finite, closed cut outlines simple polygons with area,
// arc points on their circles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>

#include "../kernel/polygon_checks.hpp"
#include "page_run.hpp"

namespace sm::catalogue {
namespace {

using namespace pagetest;
using kernel::Polyline;
using kernel::testing::isSimplePolygon;
using kernel::testing::maxDistanceFromCircle;

constexpr int RUNS_PER_MODE = 24;
constexpr double CLOSE_EPS = 1e-6;
constexpr double ARC_REL_TOL = 1e-6;

// A small portable generator, so the inputs are the same on every library.
struct Lcg {
  uint64_t s;
  uint32_t next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return uint32_t(s >> 33);
  }
  double unit() { return next() / 4294967296.0; }
  size_t pick(size_t n) { return next() % n; }
};

std::string describe(const std::string& k, const Vals& v) {
  std::ostringstream s;
  s << k;
  for (const auto& [id, t] : v) s << " " << id << "=" << t;
  return s.str();
}

// Choices first (they may change the field list), then lengths and counts.
Vals sampleInputs(const PageSpec& p, const std::string& mode, Lcg& rng) {
  Vals vals;
  if (!mode.empty()) vals[p.k + "_mode"] = mode;
  auto fields = [&] { return fieldsOf(p, Request{vals, UNIT_CM, "AUTO"}).value_or(Fields{}); };
  for (int round = 0; round < 2; ++round)
    for (const FieldSpec& f : fields())
      if (fieldMeasure(f) == Measure::Choice && f.id != p.k + "_mode" && !vals.count(f.id)) {
        const auto opts = choicesOf(f);
        if (!opts.empty()) vals[f.id] = opts[rng.pick(opts.size())];
      }
  for (const FieldSpec& f : fields()) {
    if (!f.def.isNumber || vals.count(f.id)) continue;
    const double d = f.def.number;
    if (fieldMeasure(f) == Measure::Length) {
      vals[f.id] = plain(d * (0.6 + 1.2 * rng.unit()));
    } else if (fieldMeasure(f) == Measure::Count) {
      const double options[] = {d, d + 1, std::max(1.0, d - 1), 2 * d};
      vals[f.id] = plain(options[rng.pick(4)]);
    }
  }
  return vals;
}

void expectFinite(const Json& j, const std::string& where, const std::string& what) {
  if (j.is_number()) {
    EXPECT_TRUE(std::isfinite(j.get<double>())) << what << " at " << where;
  } else if (j.is_array()) {
    for (size_t i = 0; i < j.size(); ++i) expectFinite(j[i], where + "/" + std::to_string(i), what);
  } else if (j.is_object()) {
    for (const auto& [key, v] : j.items()) expectFinite(v, where + "/" + key, what);
  }
}

double extent(const Polyline& P) {
  const kernel::BBox b = kernel::bboxOf(P);
  return std::max(1.0, std::hypot(b.w, b.h));
}

// A cone fan whose two seam laps together reach past a full turn overlaps
// itself at the inner edge: one sheet is refused, and with several sheets
// only the whole drawing (not a cut piece) may cross.
bool r3LapsOverlap(const Json& out, const Vals& vals) {
  const double spread = std::stod(key(out, "展开角度"));
  const std::string radii = key(out, "加口后大r / 小r");
  const double inner = std::stod(radii.substr(radii.find('/') + 1));
  const double lap = std::stod(vals.at("r3_lap"));
  return spread + 2 * std::asin(std::min(1.0, lap / inner)) / kernel::RAD >= 360;
}

void checkRecord(const Json& r, const std::string& where, const std::string& what, bool mayCross) {
  Polyline P = r["p"].get<Polyline>();
  if (r.contains("arcs")) {
    const double size = extent(P);
    for (const Json& a : r["arcs"]) {
      const int i0 = a["i0"], i1 = a["i1"];
      ASSERT_TRUE(0 <= i0 && i0 <= i1 && i1 < int(P.size())) << what << " " << where << " arc " << a;
      const Polyline on(P.begin() + i0, P.begin() + i1 + 1);
      EXPECT_LE(maxDistanceFromCircle(on, a["c"].get<kernel::Pt>(), a["r"].get<double>()), ARC_REL_TOL * size)
          << what << " " << where << " arc " << a;
    }
  }
  if (r["l"] != "cut" || !r["c"].get<bool>()) return;
  if (P.size() > 1 && std::hypot(P.back()[0] - P[0][0], P.back()[1] - P[0][1]) <= CLOSE_EPS) P.pop_back();
  ASSERT_GE(P.size(), 3u) << what << " " << where;
  EXPECT_GT(std::abs(kernel::polyArea(P)), 1e-9 * extent(P) * extent(P)) << what << " " << where;
  if (!mayCross) EXPECT_TRUE(isSimplePolygon(P)) << what << " " << where;
}

void checkRecords(const Json& out, const std::string& what, bool wholeMayCross) {
  auto each = [&](const Json& recs, const std::string& where, bool mayCross) {
    for (size_t i = 0; i < recs.size(); ++i) checkRecord(recs[i], where + "[" + std::to_string(i) + "]", what, mayCross);
  };
  if (out.contains("cutGeo")) each(out["cutGeo"], "cutGeo", wholeMayCross);
  if (out.contains("nestingGeo")) each(out["nestingGeo"], "nestingGeo", false);
  if (out.contains("cutPieces"))
    for (const Json& piece : out["cutPieces"])
      each(piece["geo"], "cutPieces." + piece["id"].get<std::string>(), false);
}

TEST(OutlineProperties, EveryComponentGivesSoundOutlinesAroundItsDefaults) {
  Lcg rng{20261213};
  int results = 0;
  for (const auto& p : pages()) {
    ASSERT_TRUE(p.behaviour.run) << p.k;
    std::vector<std::string> modes;
    for (const auto& m : p.modes) modes.push_back(m.id);
    if (modes.empty()) modes.push_back("");
    for (const auto& mode : modes)
      for (int i = 0; i < RUNS_PER_MODE; ++i) {
        const Vals vals = sampleInputs(p, mode, rng);
        const std::string what = describe(p.k, vals);
        Json out;
        try {
          out = run(p.k, vals, UNIT_CM, "AUTO");
        } catch (const std::exception& e) {
          ADD_FAILURE() << what << " threw " << e.what();
          continue;
        }
        if (out.contains("err")) continue;  // a titled refusal
        ++results;
        expectFinite(out, "", what);
        checkRecords(out, what, p.k == "r3" && r3LapsOverlap(out, vals));
      }
  }
  // The spread must mostly land on results, or the properties test nothing.
  EXPECT_GT(results, 100);
}

}  // namespace
}  // namespace sm::catalogue
