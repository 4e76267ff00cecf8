// Head gores: the published workshop numbers, and the solid they clad (the
// rim's circumference, the quarter ellipse's length, the spheroid's surface).
#include "sheetmetal/kernel/head.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "polygon_checks.hpp"

namespace sm::kernel {
namespace {

using testing::isSimplePolygon;
using testing::maxDistanceFromCircle;

constexpr double QUOTED = 6e-4;  // published numbers carry three decimals

HeadParams workshopHead() {
  HeadParams p;
  p.C = 600;
  p.rise = 70;
  p.gores = 32;
  p.segs = 15;
  p.hole = 20;
  p.edge = 0.4;
  p.stretch = 0.05;
  return p;
}

HeadParams netHead() {
  HeadParams p = workshopHead();
  p.edge = 0;
  p.stretch = 0;
  return p;
}

bool inside(const Polyline& P, Pt q) {
  bool in = false;
  for (std::size_t i = 0, j = P.size() - 1; i < P.size(); j = i++)
    if ((P[i][1] > q[1]) != (P[j][1] > q[1]) &&
        q[0] < (P[j][0] - P[i][0]) * (q[1] - P[i][1]) / (P[j][1] - P[i][1]) + P[i][0])
      in = !in;
  return in;
}

TEST(CalcHead, WorkshopNumbers) {
  const GoreModel g = calcHead(workshopHead());
  EXPECT_NEAR(g.R, 95.493, QUOTED);
  EXPECT_NEAR(g.total, 131.440, QUOTED);
  EXPECT_NEAR(g.w.front(), 0.4, 1e-12);
  EXPECT_NEAR(g.w.back(), 9.775, QUOTED);
  EXPECT_NEAR(g.bigW, 19.55, QUOTED);
  EXPECT_NEAR(g.bigNet, 18.75, 1e-12);
  EXPECT_NEAR(*g.holeCut, 10.058, QUOTED);
  ASSERT_EQ(g.pts.size(), 16u);
  EXPECT_NEAR(g.pts.front().y, 70, 1e-12);
  EXPECT_NEAR(g.pts.back().x, g.R, 1e-12);
  EXPECT_NEAR(g.acc.front(), g.total, 1e-12);
  EXPECT_EQ(g.fromS.front(), 0);
}

// The gores side by side at the rim close the circumference.
TEST(CalcHead, GoresAtTheRimCloseTheCircumference) {
  for (int gores : {3, 12, 32, 57}) {
    HeadParams p = netHead();
    p.gores = gores;
    const GoreModel g = calcHead(p);
    EXPECT_NEAR(g.bigNet * gores, 600, 1e-9) << gores;
    EXPECT_NEAR(g.bigW * gores, 600, 1e-9) << gores;
  }
}

// Independent of our node formulas: the meridian's length is the quarter
// ellipse's (Ramanujan), and the gores' net area is half the oblate
// spheroid's surface.
TEST(CalcHead, NetGoresCladTheSpheroid) {
  HeadParams p = netHead();
  p.hole = 0;
  p.segs = 20;
  const GoreModel g = calcHead(p);
  const double a = g.R, b = p.rise;
  const double quarterPerimeter = PI * (3 * (a + b) - std::sqrt((3 * a + b) * (a + 3 * b))) / 4;
  EXPECT_NEAR(g.total / quarterPerimeter, 1, 2e-3);
  double gore = 0;  // trapezoids between nodes, both halves
  for (std::size_t m = 0; m + 1 < g.w.size(); ++m) gore += (g.w[m] + g.w[m + 1]) * g.seg[m];
  const double e = std::sqrt(1 - b * b / (a * a));
  const double halfSpheroid = PI * a * a * (1 + (1 - e * e) / e * std::atanh(e));
  EXPECT_NEAR(gore * p.gores / halfSpheroid, 1, 5e-3);
}

// The inner circle's share of each gore: the net width where it is trimmed.
TEST(CalcHead, TrimWidthIsTheInnerCirclesShare) {
  const GoreModel g = calcHead(netHead());
  const HeadCut c = headCut(g, {});
  EXPECT_NEAR(c.cutW / g.holeW, 1, 1e-3);
  EXPECT_NEAR(g.smallW, 2 * PI * 10 / 32, 1e-12);  // the inner circle shared by 32 gores
}

TEST(CalcHead, CompensationOnlyOnTheFirstSegmentsFromThePole) {
  HeadParams p = workshopHead();
  p.sf = 3;
  const GoreModel some = calcHead(p);
  p.stretch = 0;
  const GoreModel none = calcHead(p);
  for (std::size_t m = 0; m < some.seg.size(); ++m)
    EXPECT_NEAR(some.seg[m] - none.seg[m], m < 3 ? 0.05 : 0, 1e-12) << m;
}

TEST(CalcHead, InnerCircleLargerThanTheRimHasNoTrim) {
  HeadParams p = workshopHead();
  p.hole = 2 * 95.6;
  EXPECT_FALSE(calcHead(p).holeCut.has_value());
}

TEST(HeadCut, HoleRowsAndTheCentredHole) {
  const GoreModel g = calcHead(workshopHead());
  struct Case {
    int hn;
    double tip;
    int pairs, centred;
  } cases[] = {{10, 2, 9, 1}, {10, 0, 10, 0}, {1, 2, 0, 1}, {0, 2, 0, 0}};
  for (const Case& c : cases) {
    const HeadCut page = headCut(g, {5, 1.5, c.hn, 2, c.tip});
    const auto centred =
        std::count_if(page.rows.begin(), page.rows.end(), [](const HoleRow& r) { return r.mid == 1; });
    EXPECT_EQ(static_cast<int>(page.rows.size()) - centred, c.pairs) << c.hn << " " << c.tip;
    EXPECT_EQ(centred, c.centred) << c.hn << " " << c.tip;
    for (std::size_t i = 0; i < page.rows.size(); ++i) EXPECT_EQ(page.rows[i].k, static_cast<int>(i) + 1);
    if (c.pairs > 0) EXPECT_NEAR(page.rows.front().d, 2, 1e-12);  // first row: gap from the big end
  }
}

TEST(HeadCut, HolesThatWouldTouchAreLeftOut) {
  const GoreModel g = calcHead(workshopHead());
  // Twelve rows down to the narrow end: the last pairs run into each other.
  const HeadCut page = headCut(g, {5, 3, 12, 2, 0});
  ASSERT_EQ(page.rows.size(), 12u);
  EXPECT_TRUE(page.rows.front().ok);
  EXPECT_FALSE(page.rows.back().ok);
  EXPECT_LT(page.holes.size(), page.rows.size());
  const Records records = headFlatGeometry(g, page, {true, true, 3});
  EXPECT_EQ(records.size(), 1 + 2 * page.holes.size());
}

TEST(HeadCut, ExtensionPointsOnlyWithAnExtension) {
  const GoreModel g = calcHead(workshopHead());
  const HeadCut flush = headCut(g, {0, 1.5, 0, 2, 0});
  EXPECT_NEAR(std::max_element(flush.outline.begin(), flush.outline.end())->at(0), g.total, 1e-12);
  const HeadCut extended = headCut(g, {5, 1.5, 0, 2, 0});
  EXPECT_EQ(extended.outline.size(), flush.outline.size() + 2);
  EXPECT_NEAR(extended.tot, g.total + 5, 1e-12);
  EXPECT_NEAR(extended.wAt(g.total + 3), g.w.back(), 1e-12);
  for (const HeadCut* c : {&flush, &extended}) {
    EXPECT_TRUE(isSimplePolygon(c->outline));
    for (std::size_t i = 0; i < c->outline.size(); ++i) {  // symmetric about the centre line
      const Pt a = c->outline[i], b = c->outline[c->outline.size() - 1 - i];
      EXPECT_EQ(a[0], b[0]);
      EXPECT_EQ(a[1], -b[1]);
    }
  }
}

TEST(HeadCut, WithoutInnerCircleThePageKeepsItsFullLength) {
  HeadParams p = workshopHead();
  p.hole = 0;
  p.narrow = 0.1;
  const GoreModel g = calcHead(p);
  EXPECT_EQ(*g.holeCut, 0);
  const HeadCut page = headCut(g, {5, 1.5, 4, 2, 0});
  EXPECT_NEAR(page.Lrem, page.tot, 1e-12);
  EXPECT_NEAR(page.cutW, 2 * (0.4 - 0.1), 1e-12);
}

// The cutting page's holes are true circles inside the page.
TEST(HeadFlatGeometry, HolesAreCirclesInsideThePage) {
  const GoreModel g = calcHead(workshopHead());
  const HeadCut page = headCut(g, {5, 1.5, 8, 2, 3});
  const Records records = headFlatGeometry(g, page, {true, true, 1.5});
  ASSERT_GT(records.size(), 3u);
  const Polyline& outline = records.front().p;
  EXPECT_NEAR(std::min_element(outline.begin(), outline.end())->at(0), 0, 1e-12);  // small end on x = 0
  EXPECT_TRUE(isSimplePolygon(outline));
  for (std::size_t i = 1; i < records.size(); ++i) {
    const DrawingRecord& hole = records[i];
    ASSERT_TRUE(hole.circ.has_value());
    const auto [cx, cy, r] = *hole.circ;
    EXPECT_EQ(r, 0.75);
    ASSERT_EQ(hole.p.size(), 25u);
    EXPECT_EQ(hole.p.front(), hole.p.back());
    EXPECT_LT(maxDistanceFromCircle(hole.p, {cx, cy}, r), 1e-12);
    for (const Pt& q : hole.p) EXPECT_TRUE(inside(outline, q)) << cx << " " << cy;
  }
  const auto centred =
      std::find_if(page.holes.begin(), page.holes.end(), [](const HoleRow& r) { return r.mid; });
  ASSERT_NE(centred, page.holes.end());
  EXPECT_NEAR(centred->x - *page.cut, 3, 1e-12);
}

TEST(HeadFlatGeometry, PlainGoreTrimLineOnlyWithAnInnerCircle) {
  const GoreModel g = calcHead(workshopHead());
  const HeadCut page = headCut(g, {});
  const Records withHole = headFlatGeometry(g, page, {});
  ASSERT_EQ(withHole.size(), 2u);
  EXPECT_TRUE(isSimplePolygon(withHole[0].p));
  EXPECT_FALSE(withHole[1].c);
  // A machine cuts the whole cut layer: the trim ends on the gore's edges.
  const Polyline& gore = withHole[0].p;
  ASSERT_EQ(withHole[1].p.size(), 2u);
  for (const Pt& end : withHole[1].p) {
    EXPECT_EQ(end[0], *g.holeCut);
    double nearest = INFINITY;
    for (size_t i = 0; i < gore.size(); ++i) {
      const Pt& a = gore[i];
      const Pt& b = gore[(i + 1) % gore.size()];
      const double dx = b[0] - a[0], dy = b[1] - a[1], len2 = dx * dx + dy * dy;
      const double t =
          len2 > 0 ? std::clamp(((end[0] - a[0]) * dx + (end[1] - a[1]) * dy) / len2, 0.0, 1.0) : 0;
      nearest = std::min(nearest, std::hypot(end[0] - a[0] - t * dx, end[1] - a[1] - t * dy));
    }
    EXPECT_NEAR(nearest, 0, 1e-9) << end[1];
  }
  EXPECT_LT(withHole[1].p[0][1], 0);
  EXPECT_GT(withHole[1].p[1][1], 0);

  HeadParams p = workshopHead();
  p.hole = 0;
  const GoreModel solid = calcHead(p);
  const Records noHole = headFlatGeometry(solid, headCut(solid, {}), {});
  ASSERT_EQ(noHole.size(), 1u);
  EXPECT_TRUE(noHole[0].c);
}

// A small end narrowed more than its allowance gives negative half widths
// at the pole: the edges swap sides and the outline crosses itself. Refused
// where the drawn outline reaches that far; an inner circle that trims the
// crossing away leaves a sound cutting page.
TEST(HeadFlatGeometry, RefusesAGoreWhoseEdgesCross) {
  struct Case {
    double hole, narrow;
    bool plainRefused, pageRefused;
  } cases[] = {{0, 0.5, true, true}, {20, 0.5, true, false}, {0, 0.4, false, false}, {0, 0, false, false}};
  for (const Case& c : cases) {
    HeadParams p = workshopHead();
    p.hole = c.hole;
    p.narrow = c.narrow;
    const GoreModel g = calcHead(p);
    const HeadCut page = headCut(g, {5, 1.5, 4, 2, 0});
    for (bool cutView : {false, true}) {
      const bool refused = cutView ? c.pageRefused : c.plainRefused;
      try {
        const Records r = headFlatGeometry(g, page, {cutView, true, 1.5});
        EXPECT_FALSE(refused) << c.hole << " " << c.narrow << " " << cutView;
        if (c.narrow < 0.4) EXPECT_TRUE(isSimplePolygon(r.front().p));
      } catch (const KernelError& e) {
        EXPECT_TRUE(refused) << c.hole << " " << c.narrow << " " << cutView;
        EXPECT_STREQ(e.what(), NEGATIVE_GORE_WIDTH);
      }
    }
  }
}

}  // namespace
}  // namespace sm::kernel
