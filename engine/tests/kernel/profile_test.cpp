// Elbow page outlines and whole sets, checked against the solid they roll
// into: strip lengths equal circumferences, areas follow Pappus, cut lines of
// neighbouring pages coincide, and every closed outline is a simple polygon.
#include "sheetmetal/kernel/profile.hpp"
#include "sheetmetal/kernel/profile_json.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "elbow_fixtures.hpp"
#include "polygon_checks.hpp"

namespace sm::kernel {
namespace {

using testing::isSimplePolygon;

using testing::workshopElbow;

std::vector<double> heightsOf(const ElbowModel& m, double ElbowStation::*field) {
  std::vector<double> out;
  for (const ElbowStation& s : m.st) out.push_back(s.*field);
  return out;
}

SheetPatternParams patternOf(const ElbowModel& m, int P, double seam, bool whole) {
  SheetPatternParams p;
  p.m = m;
  p.n = static_cast<int>(m.st.size() - 1) * 2;
  p.P = P;
  p.C = m.pitch * p.n;
  p.seam = seam;
  p.whole = whole;
  p.half = heightsOf(m, &ElbowStation::h);
  p.top = heightsOf(m, &ElbowStation::lower);
  p.bot = heightsOf(m, &ElbowStation::upper);
  return p;
}

void expectSimpleOutlines(const Records& records, const std::string& what) {
  for (const DrawingRecord& r : records)
    if (r.c) EXPECT_TRUE(isSimplePolygon(r.p)) << what;
}

void expectSimpleOutlines(const std::vector<Polyline>& cuts, const std::string& what) {
  for (const Polyline& P : cuts) EXPECT_TRUE(isSimplePolygon(P)) << what;
}

// The smallest space between page i's upper edge and the next page's lower
// edge, measured along the generators.
double verticalGap(const ElbowSet& set, std::size_t i) {
  double closest = std::numeric_limits<double>::infinity();
  for (std::size_t k = 0; k < set.xs.size(); ++k)
    closest = std::min(closest, set.pages[i + 1].bot[k] - set.pages[i].top[k]);
  return closest;
}

template <class F>
void expectRefusal(F&& call, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "no refusal, expected " << message;
  } catch (const KernelError& e) {
    EXPECT_EQ(e.what(), message);
  }
}

// ---- half pages ---------------------------------------------------------------------

TEST(ProfileFlatGeometry, RoundHalfPageStripIsTheCircumferenceLong) {
  for (int n : {12, 16, 24, 48}) {
    Elbow90Params e = workshopElbow();
    e.n = n;
    const SheetPattern s = elbowSheetPattern(patternOf(calcElbow90(e), 7, 2.5, false));
    EXPECT_NEAR(s.profile.pos.back(), 120, 1e-12) << n;
    EXPECT_NEAR(s.cutWidth, 120 + 2 * 2.5, 1e-12) << n;
    EXPECT_FALSE(s.cutGeo.has_value());
    const PageOutline o = profileFlatGeometry(s.profile);
    ASSERT_EQ(o.cuts.size(), 1u);
    EXPECT_TRUE(isSimplePolygon(o.cuts[0]));
  }
}

// Pappus: a half page without allowance is the lateral surface of a ring
// segment, circumference × centre radius × half angle.
TEST(ProfileFlatGeometry, HalfPageAreaIsTheRingSegmentsSurface) {
  Elbow90Params e = workshopElbow();
  e.a = 0;
  for (int n : {12, 48}) {
    e.n = n;
    const ElbowModel m = calcElbow90(e);
    const PageOutline o = profileFlatGeometry(elbowSheetPattern(patternOf(m, 7, 0, false)).profile);
    ASSERT_EQ(o.cuts.size(), 1u);
    EXPECT_NEAR(std::fabs(polyArea(o.cuts[0])), 120 * *m.R * *m.th, 1e-9) << n;
  }
}

TEST(ProfileFlatGeometry, LapContinuesTheMitreCurveFromTheOtherEnd) {
  const SheetPattern s = elbowSheetPattern(patternOf(calcElbow90(workshopElbow()), 7, 2.5, false));
  const PageOutline o = profileFlatGeometry(s.profile);
  // Interpolate the top edge at L - seam by hand.
  const double x = o.L - 2.5;
  auto it = std::find_if(o.top.begin(), o.top.end(), [&](const Pt& p) { return p[0] >= x; });
  const Pt b = *it, a = *(it - 1);
  const double expected = a[1] + (b[1] - a[1]) * (x - a[0]) / (b[0] - a[0]);
  EXPECT_NEAR(o.cuts[0].front()[0], -2.5, 1e-12);
  EXPECT_NEAR(o.cuts[0].front()[1], expected, 1e-12);
  ASSERT_EQ(o.bends.size(), 2u);
  EXPECT_EQ(o.bends[0][0][0], 0);
  EXPECT_EQ(o.bends[1][0][0], o.L);
  EXPECT_TRUE(profileFlatGeometry({s.profile.pos, s.profile.idx, s.profile.hi, {}, {}, 0}).bends.empty());
}

// Inner-arc reduction equal to the inner height: the page touches the centre
// line at the inner arc and is cut as separate outlines meeting at one point.
TEST(ProfileFlatGeometry, PointContactSplitsTheHalfPage) {
  const ElbowModel plain = calcElbow90(workshopElbow());
  Elbow90Params e = workshopElbow();
  e.k = (*plain.R - plain.rho) * *plain.th + e.a;
  const ElbowModel m = calcElbow90(e);
  ASSERT_EQ(m.st[0].h, 0);
  for (double seam : {0.0, 2.5}) {
    const PageOutline o = profileFlatGeometry(elbowSheetPattern(patternOf(m, 7, seam, false)).profile);
    ASSERT_EQ(o.cuts.size(), 2u) << seam;
    expectSimpleOutlines(o.cuts, "contact pieces");
    const Pt contact{m.pitch * 3, 0};  // station 0 sits at generator n/4
    for (const Polyline& P : o.cuts) EXPECT_EQ(std::count(P.begin(), P.end(), contact), 1) << seam;
  }
}

TEST(ProfileFlatGeometry, DoorEdgePageWithoutAllowanceTouchesAtOnePoint) {
  const DoorModel door = calcDoor({196, 202, 22, 3, 0.7, 0});
  const Records pieces = elbowVariantCutPiece(door, "door", "edge", 196, 2.5);
  ASSERT_EQ(pieces.size(), 2u);
  expectSimpleOutlines(pieces, "door edge");
  int shared = 0;
  for (const Pt& p : pieces[0].p)
    shared += static_cast<int>(std::count(pieces[1].p.begin(), pieces[1].p.end(), p));
  EXPECT_EQ(shared, 1);
}

// Points that belong to both outlines: where neighbouring pieces meet.
std::size_t sharedPoints(const Polyline& a, const Polyline& b) {
  std::size_t shared = 0;
  for (const Pt& p : a) shared += static_cast<std::size_t>(std::count(b.begin(), b.end(), p));
  return shared;
}

// Heart pages without allowance on a sharp inner corner: both halves are nil
// at the inner station, so the page's outline would touch itself there. It is
// cut apart instead, and the pieces still cover the whole page.
TEST(ProfileFlatGeometry, HeartPageWhoseHalvesMeetIsCutApart) {
  struct Case {
    std::string variant, mode;
    VariantModel m;
  } cases[] = {{"door", "link", calcDoor({196, 202, 22, 3, 0, 0})},
               {"door", "center", calcDoor({196, 202, 22, 3, 0, 0})},
               {"cold12", "heart", calcCold12({92, 104, 92 / PI + 6, 5, 40, 0, 2, 0})},
               {"cold16", "center", calcCold16({92, 12, 4, 1, 0, 96, 40, 2, 0, 8, 6})}};
  for (const Case& c : cases) {
    const std::string what = c.variant + " " + c.mode;
    for (double seam : {0.0, 2.5}) {
      const VariantPattern v = elbowVariantPattern({c.m, c.variant, c.mode, 0, seam});
      const PageOutline o = profileFlatGeometry(v.options.prof);
      ASSERT_GE(o.cuts.size(), 2u) << what;
      expectSimpleOutlines(o.cuts, what);
      for (std::size_t i = 0; i + 1 < o.cuts.size(); ++i)
        EXPECT_EQ(sharedPoints(o.cuts[i], o.cuts[i + 1]), 1u) << what;
      if (seam > 0) continue;
      // The pieces together are the page: the trapezoids between its generators.
      double page = 0, pieces = 0;
      for (std::size_t k = 0; k + 1 < v.options.pos.size(); ++k)
        page += (v.options.hi[k] + (*v.options.lo)[k] + v.options.hi[k + 1] + (*v.options.lo)[k + 1]) / 2 *
                (v.options.pos[k + 1] - v.options.pos[k]);
      for (const Polyline& P : o.cuts) pieces += std::fabs(polyArea(P));
      EXPECT_NEAR(pieces, page, 1e-9) << what;
    }
  }
}

TEST(ProfileFlatGeometry, DoorEdgeAllowanceIsAStraightBottomAlsoInTheLaps) {
  const DoorModel door = calcDoor({196, 202, 22, 3, 0.7, 5});
  const VariantPattern v = elbowVariantPattern({door, "door", "edge", 196, 2.5});
  EXPECT_EQ(v.kind, "elbow");
  EXPECT_EQ(*v.options.prof.botDrop, 5);
  const PageOutline o = profileFlatGeometry(v.options.prof);
  ASSERT_EQ(o.cuts.size(), 1u);
  EXPECT_TRUE(isSimplePolygon(o.cuts[0]));
  const Polyline bottom = {{196 + 2.5, 5}, {196, 5}, {0, 5}, {-2.5, 5}};
  EXPECT_TRUE(std::search(o.cuts[0].begin(), o.cuts[0].end(), bottom.begin(), bottom.end()) !=
              o.cuts[0].end());
}

// ---- refusals -----------------------------------------------------------------------

// An inner-arc reduction larger than the inner height turns the page inside
// out at the inner arc; that outline would cross itself.
TEST(ProfileFlatGeometry, RefusesNegativePageHeights) {
  Elbow90Params e = workshopElbow();
  e.k = 3;
  const ElbowModel m = calcElbow90(e);
  ASSERT_LT(m.st[0].h, 0);
  expectRefusal([&] { elbowSheetPattern(patternOf(m, 7, 2.5, false)); }, NEGATIVE_PAGE_HEIGHT);
  expectRefusal([&] { elbowSheetPattern(patternOf(m, 7, 2.5, true)); }, NEGATIVE_PAGE_HEIGHT);

  ProfileSpec heart{{0, 1, 2}, {0, 1, 0}, {1, -3}, std::vector<double>{1, 2}, {}, 0};
  expectRefusal([&] { profileFlatGeometry(heart); }, NEGATIVE_PAGE_HEIGHT);
  heart.hi = {1, -1.5};  // still above the lower half: a sound outline
  EXPECT_TRUE(isSimplePolygon(profileFlatGeometry(heart).cuts.at(0)));

  const ProfileSpec dropped{{0, 1, 2}, {0, 1, 0}, {1, -3}, {}, 5.0, 0};
  EXPECT_TRUE(isSimplePolygon(profileFlatGeometry(dropped).cuts.at(0)));
}

TEST(ProfileFlatGeometry, RefusesIncompleteStations) {
  expectRefusal(
      [] {
        profileFlatGeometry({{0, 1}, {0, 3}, {1, 2}, {}, {}, 0});
      },
      "展开页的站位与站高数据不完整");
  expectRefusal([] { profileFlatGeometry({{0}, {0}, {1}, {}, {}, 0}); }, "展开页的站位与站高数据不完整");
}

// A stored profile read back: station indexes that are no integers, and
// lists that are missing or hold no numbers, are refused in the same words
// (an index of 1e20 cannot even be converted).
TEST(ProfileSpecJson, RefusesStationsThatAreNoIndexes) {
  const char* texts[] = {R"({"pos":[0,1,2],"idx":[0,1e20,0],"hi":[1,2]})",
                         R"({"pos":[0,1,2],"idx":[0,0.5,0],"hi":[1,2]})", R"({"pos":[0,1,2],"idx":[0,1,0]})",
                         R"({"pos":[0,"1",2],"idx":[0,1,0],"hi":[1,2]})",
                         R"({"pos":[0,1,2],"idx":[0,1,0],"hi":[1,2],"lo":{"a":1}})"};
  for (const char* text : texts)
    expectRefusal([&] { nlohmann::json::parse(text).get<ProfileSpec>(); }, "展开页的站位与站高数据不完整");
  const ProfileSpec s = nlohmann::json::parse(R"({"pos":[0,1,2],"idx":[0,1,0],"hi":[1,2],"label":"x"})");
  EXPECT_EQ(s.idx, (std::vector<int>{0, 1, 0}));
}

// ---- whole sets -------------------------------------------------------------------

TEST(ElbowSet, ComplementaryPagesShareEveryCut) {
  Elbow90Params e = workshopElbow();
  e.a = 0;
  const ElbowModel m = calcElbow90(e);
  SheetPatternParams p = patternOf(m, 7, 2.5, true);
  p.edge = 3;
  const SheetPattern s = elbowSheetPattern(p);
  EXPECT_TRUE(s.set.allShared);
  ASSERT_TRUE(s.cutGeo.has_value());
  ASSERT_EQ(s.cutGeo->size(), 7u);  // the strip plus P - 1 cuts
  EXPECT_TRUE(s.cutGeo->front().c);
  EXPECT_TRUE(isSimplePolygon(s.cutGeo->front().p));
  for (std::size_t i = 1; i < s.cutGeo->size(); ++i) EXPECT_FALSE((*s.cutGeo)[i].c);
  EXPECT_EQ(s.nestingGeo->size(), 7u + 14u);
  // The strip's length along the bend is the elbow's centre-line arc plus the two bands.
  EXPECT_NEAR(s.set.len - 2 * 3, *m.R * PI / 2, 1e-9);
  EXPECT_NEAR(s.set.W, 120, 1e-12);
  const char* names[] = {"边 1", "心 1", "心 2", "心 3", "心 4", "心 5", "边 2"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(s.set.measurements[i].name, names[i]);
    EXPECT_EQ(s.set.measurements[i].alternateSeam, i % 2 == 1);
  }
}

// Anti-swelling offsets make neighbouring edges differ: each page is cut on
// its own, neighbours touch without overlapping.
TEST(ElbowSet, AntiSwellingPagesAreCutOneByOne) {
  Elbow90Params e = workshopElbow();
  const double sharedLen = elbowSheetPattern(patternOf(calcElbow90(e), 7, 2.5, true)).set.len;
  e.f = 0.6;
  const SheetPattern s = elbowSheetPattern(patternOf(calcElbow90(e), 7, 2.5, true));
  EXPECT_FALSE(s.set.allShared);
  ASSERT_EQ(s.cutGeo->size(), 7u);
  expectSimpleOutlines(*s.cutGeo, "anti-swelling page");
  EXPECT_GT(s.set.len, sharedLen);
  for (std::size_t i = 0; i + 1 < s.set.pages.size(); ++i) EXPECT_NEAR(verticalGap(s.set, i), 0, 1e-12) << i;
}

// An inner-arc reduction equal to the inner height leaves the heart pages
// nil at the inner arc. Cut one by one (anti-swelling offset or page gap),
// such a page is cut apart there rather than given as a self-touching path.
TEST(ElbowSet, PagesCutOneByOneAreCutApartWhereTheyPinch) {
  const ElbowModel plain = calcElbow90(workshopElbow());
  Elbow90Params e = workshopElbow();
  e.k = (*plain.R - plain.rho) * *plain.th + e.a;
  e.f = 0.6;
  const ElbowModel m = calcElbow90(e);
  ASSERT_EQ(m.st[0].lower + m.st[0].upper, 0);
  for (double gap : {0.0, 3.0}) {
    SheetPatternParams p = patternOf(m, 7, 2.5, true);
    p.gap = gap;
    p.edge = 3;  // the edge pages keep their straight bands
    const SheetPattern s = elbowSheetPattern(p);
    ASSERT_FALSE(s.set.allShared);
    EXPECT_EQ(s.cutGeo->size(), 7u + 5u) << gap;  // each of the five hearts in two pieces
    expectSimpleOutlines(*s.cutGeo, "pinched page");
  }
}

TEST(ElbowSet, PageGapSeparatesEveryPage) {
  SheetPatternParams p = patternOf(calcElbow90(workshopElbow()), 7, 2.5, true);
  p.gap = 3;
  const SheetPattern s = elbowSheetPattern(p);
  EXPECT_FALSE(s.set.allShared);
  expectSimpleOutlines(*s.cutGeo, "gapped page");
  for (std::size_t i = 0; i + 1 < s.set.pages.size(); ++i) EXPECT_NEAR(verticalGap(s.set, i), 3, 1e-12) << i;
  // The half view lays the set out without the gap.
  p.whole = false;
  EXPECT_TRUE(elbowSheetPattern(p).set.allShared);
}

TEST(ElbowSet, RefusesBadGapsAndCounts) {
  const ElbowModel m = calcElbow90(workshopElbow());
  const std::vector<double> h = heightsOf(m, &ElbowStation::h);
  for (double gap : {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    expectRefusal([&] { elbowSet({h, h, 12, 7, m.pitch, 0, gap}); }, "整套页间排版间距须为非负数");
  expectRefusal([&] { elbowSet({h, h, 12, 1, m.pitch, 0, 0}); }, "整套弯头的页数、份数或站高数据无效");
  expectRefusal([&] { elbowSet({h, h, 16, 7, m.pitch, 0, 0}); }, "整套弯头的页数、份数或站高数据无效");
}

TEST(ElbowSet, BendLinesOnlyWithASeamLap) {
  const ElbowModel m = calcElbow90(workshopElbow());
  const std::vector<double> h = heightsOf(m, &ElbowStation::h);
  const ElbowSet set = elbowSet({h, h, 12, 7, m.pitch, 2, 0});
  EXPECT_TRUE(elbowSetBendGeometry(set, 0).empty());
  const Records bends = elbowSetBendGeometry(set, 2.5);
  ASSERT_EQ(bends.size(), 14u);
  for (const DrawingRecord& r : bends) {
    EXPECT_EQ(r.l, "bend");
    EXPECT_TRUE(r.p[0][0] == 0 || r.p[0][0] == set.W);
  }
}

// ---- door and insulated pages -------------------------------------------------------

struct VariantCase {
  std::string variant, mode;
  double strip;  // the strip's net length: the circumference of its section
};

VariantModel modelFor(const std::string& variant) {
  if (variant == "door") return calcDoor({196, 202, 22, 3, 0.7, 3});
  if (variant == "cold12") return calcCold12({92, 104, 92 / PI + 6, 5, 40, 20, 2, 0.5});
  return calcCold16({92, 12, 4, 1, 0.5, 96, 40, 2, 20, 8, 6});
}

TEST(ElbowVariant, StripsAreTheirSectionsPerimeterAndOutlinesAreSimple) {
  const VariantCase cases[] = {{"door", "edge", 196},  {"door", "link", 202},    {"door", "center", 202},
                               {"cold12", "edge", 92}, {"cold12", "heart", 104}, {"cold16", "edge", 92},
                               {"cold16", "link", 96}, {"cold16", "center", 96}};
  for (const VariantCase& c : cases) {
    const VariantModel m = modelFor(c.variant);
    const VariantPattern v = elbowVariantPattern({m, c.variant, c.mode, 0, 2.5});
    const std::string what = c.variant + " " + c.mode;
    EXPECT_NEAR(v.cutWidth, c.strip + 2 * 2.5, 1e-9) << what;
    EXPECT_EQ(v.kind, c.mode == "edge" ? "elbow" : "stadium") << what;
    const Records pieces = elbowVariantCutPiece(m, c.variant, c.mode, 0, 2.5);
    ASSERT_FALSE(pieces.empty()) << what;
    expectSimpleOutlines(pieces, what);
  }
}

TEST(ElbowVariant, LinkPagesJoinTheEdgeAboveAndTheCentreBelow) {
  const Cold16Model m = calcCold16({92, 12, 4, 1, 0.5, 96, 40, 2, 20, 8, 6});
  const VariantPattern link = elbowVariantPattern({m, "cold16", "link", 96, 0});
  const VariantPattern centre = elbowVariantPattern({m, "cold16", "center", 96, 0});
  for (std::size_t k = 0; k < m.heartSeq.idx.size(); ++k) {
    const auto j = static_cast<std::size_t>(m.heartSeq.idx[k]);
    EXPECT_EQ(link.options.hi[k], m.linkEdge[j]);
    EXPECT_EQ((*link.options.lo)[k], m.linkCenter[j]);
    EXPECT_EQ(centre.options.hi[k], m.center[j]);
    EXPECT_EQ((*centre.options.lo)[k], m.center[j]);
  }
  EXPECT_EQ(*link.options.Cb, 96);
  EXPECT_EQ(*link.options.ext, m.ext);
}

TEST(ElbowVariant, RefusesAModelOfAnotherVariant) {
  const VariantModel door = modelFor("door");
  expectRefusal([&] { elbowVariantCutPiece(door, "cold12", "edge", 92, 0); }, "弯头页型与计算结果不符");
  expectRefusal([&] { elbowVariantCutPiece(door, "tee", "edge", 92, 0); }, "弯头页型与计算结果不符");
}

}  // namespace
}  // namespace sm::kernel
