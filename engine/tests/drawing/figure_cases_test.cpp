// The figures' own edge cases: numbering steps, division lines drawn but not
// exported, height and width stretches with true-size records, the cap pole,
// and the right triangle.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sheetmetal/catalogue/catalogue.hpp"
#include "sheetmetal/drawing/capture.hpp"
#include "sheetmetal/drawing/figures.hpp"

namespace {

namespace cat = sm::catalogue;
namespace K = sm::kernel;
namespace fig = sm::drawing::fig;
using sm::drawing::collectFig;
using sm::drawing::SessionScope;

const fig::Fmt F2 = [](double v) { return cat::fmt(v, 2); };

bool has(const std::string& svg, const std::string& text) { return svg.find(text) != std::string::npos; }

// Collects the zone titles of every drawing in the session, drawing by drawing.
std::vector<std::string> zoneTitles(const SessionScope& s) {
  std::vector<std::string> t;
  for (const auto& [id, zones] : const_cast<SessionScope&>(s).session().zones)
    for (const auto& z : zones) t.push_back(z.t);
  return t;
}

int countOf(const std::vector<std::string>& v, const std::string& prefix) {
  int n = 0;
  // rfind at 0 is a starts-with test, and the bool adds 0 or 1.
  for (const auto& s : v) n += s.rfind(prefix, 0) == 0;
  return n;
}

// With 24 generators labels go on every third from 1 (1, 4, 7, …) plus the last, 25. With 12 they
// go on every second (1, 3, …) plus 13. The middle one, 24 / 2 + 1 = 13 or 7, is named.
TEST(ReducerFigure, NumbersGeneratorsByStepAndMarksTheMiddleOne) {
  struct Row {
    int n;
    std::vector<int> shown, hidden;
    std::string middle;
  };
  // Small numbers 1…4 also name the dimensions' badges: look past them.
  for (const Row& r :
       {Row{24, {1, 4, 7, 25}, {5, 6, 8, 24}, "母线 13"}, Row{12, {1, 3, 13}, {6, 8, 12}, "母线 7"}}) {
    const K::ReducerModel m = K::calcReducer({100, 60, 25, 0, r.n});
    const std::string svg = fig::reducer(m, K::reducerShape(m), K::reducerPiece(m, {}), 1, {}, F2);
    // Each number must be a whole text element, so ">1</text>" does not match inside ">13</text>".
    for (int i : r.shown) EXPECT_TRUE(has(svg, ">" + std::to_string(i) + "</text>")) << r.n << " " << i;
    for (int i : r.hidden) EXPECT_FALSE(has(svg, ">" + std::to_string(i) + "</text>")) << r.n << " " << i;
    EXPECT_TRUE(has(svg, ">" + r.middle + "</text>"));
  }
}

TEST(SectorFigures, DivisionLinesAreDrawnWithZonesButNotRecorded) {
  const K::ReducerModel m = K::calcReducer({100, 60, 25, 0, 16});
  const K::ConeModel cone = K::calcCone({300, 240, 30, 11, 10});
  for (int parts : {1, 3}) {
    // A fresh session per round, so zones from the other part count do not add up.
    SessionScope s(1);
    const auto r = collectFig(
        [&] { return fig::reducer(m, K::reducerShape(m), K::reducerPiece(m, {}), parts, {}, F2); });
    const auto c = collectFig([&] { return fig::cone(cone, K::coneFlatPiece(cone, {}), parts, {}, F2); });
    const auto titles = zoneTitles(s);
    // With three parts, each figure draws the seams before parts 2 and 3, one zone per figure per
    // seam; with one part there are none.
    EXPECT_EQ(countOf(titles, "第 2 片接缝"), parts == 3 ? 2 : 0);
    EXPECT_EQ(countOf(titles, "第 3 片接缝"), parts == 3 ? 2 : 0);
    // One cut outline each; the seam-style lines stay off every layer.
    int cuts = 0;
    for (const auto& rec : r.geo) cuts += rec.l == "cut";
    for (const auto& rec : c.geo) cuts += rec.l == "cut";
    EXPECT_EQ(cuts, 2) << parts;
  }
}

TEST(ConeFigure, ApexDotIsExportedAsACentreCross) {
  const K::ConeModel cone = K::calcCone({300, 240, 30, 11, 10});
  const K::SectorPiece piece = K::coneFlatPiece(cone, {});
  // The figure's span: the larger of 1.15 · rb and the flat piece's box sides. The cross arms are
  // 2 · span / 110 long.
  const double sp = std::max(1.15 * cone.rb, std::max(piece.box.w, piece.box.h));
  const auto cap = collectFig([&] { return fig::cone(cone, piece, 1, {}, F2); });
  int crosses = 0;
  for (const auto& r : cap.geo)
    if (r.l == "ctr" && r.p.size() == 2 &&
        std::fabs(std::hypot(r.p[1][0] - r.p[0][0], r.p[1][1] - r.p[0][1]) - 2 * sp / 110) < 1e-9)
      ++crosses;
  // Two arms: one level, one upright.
  EXPECT_EQ(crosses, 2);
}

// The height runs between 0.25 and 0.75 of sheetH along one period W, and cut is the rest of the
// sheet. Seven stations are sampled every W / 12.
K::TeePiece lowStrip(double W, double sheetH) {
  K::TeePiece p;
  p.C = W, p.W = W, p.sheetH = sheetH;
  p.ht = [=](double x) { return sheetH * (0.5 + 0.25 * std::cos(2 * K::PI * x / W)); };
  p.cut = [=](double x) { return sheetH - p.ht(x); };
  for (int j = 0; j <= 6; ++j) p.st.push_back({30.0 * j, 0, p.ht(W * j / 12)});
  return p;
}

TEST(TeePieceFigure, LowStripsAreStretchedButRecordTrueHeights) {
  struct Row {
    double W, sheetH;
    int K;
  };
  // W 1000 with sheetH 10 is stretched 25 times in height; W 100 with sheetH 30 is not stretched.
  for (const Row& r : {Row{1000, 10, 25}, Row{100, 30, 1}}) {
    // The index list climbs to station 6 and back over 13 positions, spaced W / 12.
    fig::TeePieceOpt o{lowStrip(r.W, r.sheetH), {0, 1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1, 0}, r.W / 12, [](int j) {
                         return "站 " + std::to_string(j + 1);
                       }};
    o.f = F2;
    const auto cap = collectFig([&] { return fig::teePiece(o); });
    EXPECT_EQ(has(cap.svg, "高度方向放大 " + std::to_string(r.K) + " 倍显示，标注为实际尺寸"), r.K > 1)
        << r.W;
    double top = 0;
    for (const auto& rec : cap.geo)
      if (rec.l == "cut")
        for (const auto& p : rec.p) top = std::min(top, p[1]);
    // The highest cut point sits at -0.75 · sheetH, the unstretched peak, so records keep true
    // size.
    EXPECT_NEAR(top, -0.75 * r.sheetH, 1e-9) << r.W;
    // The low, high, cut-off and lap dimensions show only their values.
    const std::string low = F2(0.25 * r.sheetH);
    EXPECT_TRUE(has(cap.svg, ">" + low + "</text>")) << cap.svg.substr(0, 200);
    EXPECT_FALSE(has(cap.svg, ">三通长 " + low + "</text>"));
    bool listed = false;
    // The dimension keeps its full label with badge 3, while the drawing shows only the value.
    for (const auto& d : cap.dims) listed = listed || (d.n == 3 && d.label == "三通长 " + low);
    EXPECT_TRUE(listed);
  }
}

TEST(ProfileFigure, StretchFollowsTheTallestStation) {
  struct Row {
    double L, top;
    int K;
  };
  // Length 1200 with top 10 is stretched 30 times; length 100 with top 30 is not.
  for (const Row& r : {Row{1200, 10, 30}, Row{100, 30, 1}}) {
    fig::ProfileFig p;
    p.spec.pos = {0, r.L / 4, r.L / 2, 3 * r.L / 4, r.L};
    p.spec.idx = {0, 1, 2, 1, 0};
    p.spec.hi = {0, 0, r.top};
    p.name = "高";
    p.label = [](int j) { return "站 " + std::to_string(j + 1); };
    const auto cap = collectFig([&] { return fig::profile(p, F2); });
    EXPECT_EQ(has(cap.svg, "放大 " + std::to_string(r.K) + " 倍"), r.K > 1);
    double top = 0;
    for (const auto& rec : cap.geo)
      if (rec.l == "cut")
        for (const auto& q : rec.p) top = std::min(top, q[1]);
    // The tallest station is recorded at its true height.
    EXPECT_NEAR(top, -r.top, 1e-9);
  }
}

TEST(CapFigure, APoleRingHasAPointZoneAndNoSmallEndDimension) {
  const K::CapModel model = K::calcCap({1850.4, 72.5, 0, 22, 5});
  const K::CapRing* pole = nullptr;
  for (const auto& r : model.rings)
    if (r.rin <= 1e-9) pole = &r;
  ASSERT_NE(pole, nullptr);
  const auto piece = K::capFlatPiece(*pole, {5, 0, 2.5});
  ASSERT_TRUE(piece);
  SessionScope s(1);
  const auto cap = collectFig([&] { return fig::cap(*pole, *piece, {}, F2); });
  const auto titles = zoneTitles(s);
  EXPECT_EQ(countOf(titles, "第 " + std::to_string(pole->m) + " 节 · 极点"), 1);
  EXPECT_EQ(countOf(titles, "第 " + std::to_string(pole->m) + " 节 · 小端"), 0);
  // No small-end dimension (badge 2) for a pole ring, but the arc dimension (badge 3) remains.
  for (const auto& d : cap.dims) EXPECT_NE(d.n, 2);
  bool arc = false;
  for (const auto& d : cap.dims) arc = arc || d.n == 3;
  EXPECT_TRUE(arc);
}

TEST(TriangleFigure, ThreeFourFiveShowsTheRightAngleOppositeTheLongestSide) {
  const auto out =
      cat::runPage(*cat::findPage("v7"), {{{"v7_A", "3"}, {"v7_B", "4"}, {"v7_C", "5"}}, 0, "MANUAL"});
  ASSERT_TRUE(out.draw);
  SessionScope s(1);
  const auto cap = collectFig(out.draw);
  // 3-4-5 has its right angle opposite 5, and the angle opposite 3 is asin(3/5) ≈ 36.87°.
  EXPECT_TRUE(has(cap.svg, ">G 角 90.00°</text>"));
  EXPECT_TRUE(has(cap.svg, ">E 角 36.87°</text>"));
  // Each side's label stands outside: away from its opposite vertex.
  const auto& tri = out.cutGeo->at(0).p;
  for (const auto& a : cap.annotations) {
    // Only numbered labels, whose text starts with "[", are checked.
    if (a.text.rfind("[", 0) != 0) continue;
    bool beyond = false;
    for (int i = 0; i < 3; ++i) {
      const auto& p = tri[i];
      const auto& q = tri[(i + 1) % 3];
      const auto& r = tri[(i + 2) % 3];
      // The cross products place the label and the third vertex relative to edge p→q. A negative
      // product means they lie on opposite sides, so the label is outside that edge.
      const double side = (q[0] - p[0]) * (a.y - p[1]) - (q[1] - p[1]) * (a.x - p[0]);
      const double ref = (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
      beyond = beyond || side * ref < 0;
    }
    EXPECT_TRUE(beyond) << a.text;
  }
}

}  // namespace
