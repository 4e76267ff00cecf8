// Every component's flat figure, captured, records the run's own cutting
// geometry: the drawing never invents or loses a cut.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sheetmetal/catalogue/catalogue.hpp"
#include "sheetmetal/component_drawing/figure.hpp"
#include "sheetmetal/drawing/capture.hpp"
#include "sheetmetal/kernel/profile.hpp"
#include "sheetmetal/kernel/profile_json.hpp"

namespace {

namespace cat = sm::catalogue;
namespace K = sm::kernel;
using sm::drawing::collectFig;

// One page run: component key, field values, unit and machining mode. The unit defaults to
// centimetres and machining to MANUAL, so most rows give only a key and values.
struct Case {
  std::string k;
  cat::Vals vals;
  int unit = cat::UNIT_CM;
  std::string machining = "MANUAL";
};

// Every member in every mode and view, in both machining modes where they differ.
const std::vector<Case> CASES = {
    {"t1", {}},
    {"t1", {{"t1_mode", "ecc"}}},
    {"t1", {{"t1_lap", "0"}}},
    {"t2", {}},
    {"t3", {}},
    {"t3", {{"t3_view", "平面椭圆孔"}}},
    {"r1", {}},
    {"r1", {{"r1_parts", "3"}}},
    {"r1", {{"r1_mode", "two"}}},
    {"r2", {}},
    {"r2", {{"r2_parts", "4"}}},
    {"r3", {}},
    {"r3", {{"r3_sheets", "3"}}},
    {"r5", {}},
    {"r7", {}},
    {"r7", {{"r7_pick", "5"}}},
    {"s1", {}},
    {"s1", {}, cat::UNIT_CM, "AUTO"},
    {"s1", {{"s1_parts", "8"}}},
    {"s2", {}},
    {"s2", {{"s2_parts", "4"}}, cat::UNIT_CM, "AUTO"},
    {"e1", {{"e1_view", "整套"}}},
    {"e2", {{"e2_view", "整套"}}},
    {"h1", {}},
    {"h1", {{"h1_view", "下料页"}}},
    {"h2", {}},
    {"h2", {}, cat::UNIT_MM},
    {"v1", {}},
    {"v1", {}, cat::UNIT_CM, "AUTO"},
    {"v1", {{"v1_mode", "fl"}}},
    {"v1", {{"v1_mode", "fl"}, {"v1_Ci", "0"}}},
    {"v4", {}},
    {"v4", {{"v4_mode", "sock"}}, cat::UNIT_CM, "AUTO"},
    {"v4", {{"v4_mode", "cap"}}},
    {"v5", {}},
    {"v5", {{"v5_ends", "切"}}},
    {"v6", {}},
    {"v7", {}},
};

// Labels failures with key, unit, machining and each value; for example, t1 with t1_lap=0 gives
// "t1 cm MANUAL t1_lap=0".
std::string name(const Case& c) {
  std::string s = c.k + (c.unit == cat::UNIT_MM ? " mm " : " cm ") + c.machining;
  for (const auto& [id, v] : c.vals) s += " " + id + "=" + v;
  return s;
}

// The tolerance is 1e-9 relative to the larger magnitude, floored at 1 so that values near zero
// compare absolutely. For example, 1000 and 1000.0000005 pass, since their difference of 5e-7 is
// under about 1e-6.
bool close(double a, double b) {
  return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// Keeps only cut-layer records, in their original order, because expectSameRecords pairs them by
// position.
K::Records cutsOf(const K::Records& rs) {
  K::Records out;
  for (const auto& r : rs)
    if (r.l == "cut") out.push_back(r);
  return out;
}

// A cut line may be the drawn line trimmed to its part (the drawing shows it
// whole, the cut stops at the part's edges): both ends lie on the drawn segment.
bool onSegment(const std::array<double, 2>& q, const std::array<double, 2>& a, const std::array<double, 2>& b) {
  // Twice the signed area of triangle a, b, q; it is zero when q lies on the line through a and b.
  const double cross = (b[0] - a[0]) * (q[1] - a[1]) - (b[1] - a[1]) * (q[0] - a[0]);
  const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
  // The projection of q as a fraction along a to b: 0 at a and 1 at b, so the check below keeps q
  // between the ends.
  const double t = ((q[0] - a[0]) * (b[0] - a[0]) + (q[1] - a[1]) * (b[1] - a[1])) / (len * len);
  // The collinearity tolerance scales with the squared length, as cross grows with it; t gets a
  // tiny slack so the endpoints themselves pass.
  return std::fabs(cross) <= 1e-9 * std::max(1.0, len * len) && t >= -1e-12 && t <= 1 + 1e-12;
}

// Only straight two-point lines without arcs qualify; the run's line counts as a trim when both of
// its ends lie on the drawn segment.
bool trimmedLine(const K::DrawingRecord& drawn, const K::DrawingRecord& run) {
  if (drawn.p.size() != 2 || run.p.size() != 2 || drawn.arcs || run.arcs) return false;
  return onSegment(run.p[0], drawn.p[0], drawn.p[1]) && onSegment(run.p[1], drawn.p[0], drawn.p[1]);
}

// Circles by centre and radius; everything else point by point, arcs whole.
void expectSameRecords(const K::Records& drawn, const K::Records& run, const std::string& where) {
  // Records are paired by index, so the counts must match before any pair is compared.
  ASSERT_EQ(drawn.size(), run.size()) << where;
  for (size_t i = 0; i < run.size(); ++i) {
    const auto& a = drawn[i];
    const auto& b = run[i];
    const std::string at = where + " record " + std::to_string(i);
    EXPECT_EQ(a.c, b.c) << at;
    // A circle on one side only fails the pair; otherwise all three circ numbers must be close.
    if (a.circ || b.circ) {
      ASSERT_TRUE(a.circ && b.circ) << at;
      for (int j = 0; j < 3; ++j) EXPECT_TRUE(close((*a.circ)[j], (*b.circ)[j])) << at;
      continue;
    }
    ASSERT_EQ(a.p.size(), b.p.size()) << at;
    // A trimmed line skips the pointwise check, because its ends differ from the drawn ones.
    if (trimmedLine(a, b)) continue;
    for (size_t j = 0; j < a.p.size(); ++j)
      EXPECT_TRUE(close(a.p[j][0], b.p[j][0]) && close(a.p[j][1], b.p[j][1]))
          << at << " point " << j << ": " << a.p[j][0] << "," << a.p[j][1] << " vs " << b.p[j][0] << ","
          << b.p[j][1];
    // An absent arc list and an empty one count as the same.
    ASSERT_EQ(a.arcs.has_value() && !a.arcs->empty(), b.arcs.has_value() && !b.arcs->empty()) << at;
    if (!b.arcs) continue;
    ASSERT_EQ(a.arcs->size(), b.arcs->size()) << at;
    for (size_t j = 0; j < a.arcs->size(); ++j) {
      const auto& x = (*a.arcs)[j];
      const auto& y = (*b.arcs)[j];
      EXPECT_TRUE(close(x.c[0], y.c[0]) && close(x.c[1], y.c[1]) && close(x.r, y.r) && close(x.a0, y.a0) &&
                  close(x.a1, y.a1) && x.i0 == y.i0 && x.i1 == y.i1)
          << at << " arc " << j;
    }
  }
}

// Each case must run without error and yield both a drawing and cut geometry; the captured
// figure's cut records must then equal the run's.
TEST(FigureCapture, EveryFigureRecordsTheRunsCutGeometry) {
  for (const Case& c : CASES) {
    const auto out = cat::runPage(*cat::findPage(c.k), {c.vals, c.unit, c.machining});
    ASSERT_FALSE(out.err) << name(c) << ": " << out.err->second;
    ASSERT_TRUE(out.draw) << name(c);
    ASSERT_TRUE(out.cutGeo) << name(c);
    const auto cap = collectFig(out.draw);
    expectSameRecords(cutsOf(cap.geo), cutsOf(*out.cutGeo), name(c));
  }
}

// Half pages and the variant elbows carry no cut geometry: their pages' own
// profile outlines are the cut.
TEST(FigureCapture, ElbowPagesRecordTheirProfileOutlines) {
  const std::vector<Case> pages = {{"e1", {}},
                                   {"e2", {}},
                                   {"e3", {}},
                                   {"e3", {{"e3_mode", "link"}}},
                                   {"e4", {}},
                                   {"e5", {}},
                                   {"e5", {{"e5_mode", "edge"}}}};
  for (const Case& c : pages) {
    const auto out = cat::runPage(*cat::findPage(c.k), {c.vals, c.unit, c.machining});
    ASSERT_FALSE(out.err) << name(c);
    ASSERT_TRUE(out.profile && out.draw) << name(c);
    // The expected cuts come from the kernel's flat geometry of the page's profile spec, not from
    // the run's cut geometry.
    const K::ProfileSpec spec = out.profile->get<K::ProfileSpec>();
    const K::PageOutline flat = K::profileFlatGeometry(spec);
    K::Records expected;
    // Each flat cut becomes a cut-layer record with its points and both optional fields left
    // empty.
    for (const auto& p : flat.cuts) expected.push_back({"cut", true, p, std::nullopt, std::nullopt});
    expectSameRecords(cutsOf(collectFig(out.draw).geo), expected, name(c));
  }
}

}  // namespace
