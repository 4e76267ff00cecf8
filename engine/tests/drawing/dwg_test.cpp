/*
 * Exercises the drawing builder Dwg, whose stroke, dimension and text calls write SVG markup and,
 * inside collectFig, also append DrawingRecords carrying a layer, a closed flag and points divided
 * by the record scale. The tests read the resulting cap.geo, cap.svg, cap.dims, cap.annotations
 * and the drawing's tap zones. They also cover number text from n3 against toFixed, escaping,
 * refusal of non-finite points, nested captures, the screen cut overlay's view box and session
 * drawing ids. The helper captured wraps a fresh Dwg in a capture, and expectRecord compares one
 * record with an expected layer, flag and point list.
 */
#include "sheetmetal/drawing/dwg.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <stdexcept>

#include "sheetmetal/drawing/capture.hpp"
#include "sheetmetal/number_text.hpp"

namespace {

using namespace sm::drawing;
using sm::kernel::DrawingRecord;

// Record coordinates come from dividing by the record scale, so points are compared within this
// tolerance rather than exactly.
constexpr double EPS = 1e-12;

// Runs one figure function under a capture and answers what it recorded.
FigureCapture captured(const std::function<void(Dwg&)>& draw) {
  return collectFig([&] {
    Dwg d;
    draw(d);
    // The markup is handed back so the capture holds it as svg next to the records.
    return d.out();
  });
}

// Checks the layer and the closed flag, then the point count before any point, so the loop below
// never indexes past r.p.
void expectRecord(const DrawingRecord& r, const std::string& layer, bool closed,
                  const sm::kernel::Polyline& p) {
  EXPECT_EQ(r.l, layer);
  EXPECT_EQ(r.c, closed);
  // ASSERT stops this helper on a size mismatch before the loop reads r.p[i].
  ASSERT_EQ(r.p.size(), p.size());
  for (size_t i = 0; i < p.size(); ++i) {
    EXPECT_NEAR(r.p[i][0], p[i][0], EPS);
    EXPECT_NEAR(r.p[i][1], p[i][1], EPS);
  }
}

// The dot at (1, 2) with size 0.5 comes out as two 1-long "ctr" strokes crossing at its centre,
// recorded before any record scale is set.
TEST(DrawingBuilder, RecordsEachStrokeOnItsLayerDividedByTheRecordScale) {
  const Styles st = STY(100);
  const auto cap = captured([&](Dwg& d) {
    d.dot(1, 2, 0.5, "var(--ink-3)");
    d.recScale(1, 4);
    d.circle(10, 40, 5, st.net);
    d.recScale(0, 0);                // 0 counts as 1
    d.poly({{7, 7}}, st.net, true);  // one point: markup, no record
    d.poly({}, st.net, true);        // nothing at all
    // An explicit layer argument wins: the style names "bend", yet this stroke is recorded on
    // "mark".
    d.poly({{0, 0}, {4, 0}}, styleOf("stroke=\"red\" data-lyr=\"bend\""), false, "mark");
    d.poly({{0, 0}, {4, 4}}, styleOf("stroke=\"red\" data-lyr=\"bend\""));
    d.line(0, 0, 1, 1, styleOf("stroke=\"red\""));  // no tag, no argument: cut
    // Neither the construction style nor the "none" argument on the next line gives a record,
    // which the count of seven below depends on.
    d.line(0, 0, 9, 9, REF(100));                   // construction line
    d.line(0, 0, 9, 9, st.thin, "none");
    d.poly({{0, 0}, {1, 0}, {1, 1}}, st.net, true);
  });
  // Seven records: two from the dot, one circle, then mark, bend, cut and the closed triangle; the
  // one-point and empty polys add none.
  ASSERT_EQ(cap.geo.size(), 7u);
  expectRecord(cap.geo[0], "ctr", false, {{0.5, 2}, {1.5, 2}});
  expectRecord(cap.geo[1], "ctr", false, {{1, 1.5}, {1, 2.5}});
  const DrawingRecord& c = cap.geo[2];
  EXPECT_EQ(c.l, "cut");
  EXPECT_TRUE(c.c);
  ASSERT_TRUE(c.circ);
  // Under recScale(1, 4) the centre (10, 40) records as (10, 10) while the radius stays 5.
  EXPECT_EQ(*c.circ, (std::array<double, 3>{10, 10, 5}));
  // 24 steps plus a repeat of the first point; point 6 is a quarter turn on, at y 10 + 5 = 15.
  ASSERT_EQ(c.p.size(), 25u);
  EXPECT_NEAR(c.p[0][0], 15, EPS);
  EXPECT_NEAR(c.p[6][1], 15, EPS);
  EXPECT_EQ(c.p[24], c.p[0]);
  expectRecord(cap.geo[3], "mark", false, {{0, 0}, {4, 0}});
  expectRecord(cap.geo[4], "bend", false, {{0, 0}, {4, 4}});
  expectRecord(cap.geo[5], "cut", false, {{0, 0}, {1, 1}});
  expectRecord(cap.geo[6], "cut", true, {{0, 0}, {1, 0}, {1, 1}});
  // The ellipse shows the stretch; the tag never reaches the markup.
  EXPECT_NE(cap.svg.find("<ellipse cx=\"10\" cy=\"40\" rx=\"5\" ry=\"20\""), std::string::npos);
  EXPECT_EQ(cap.svg.find("data-lyr"), std::string::npos);
  // A one-point closed poly still reaches the markup as a bare move and close.
  EXPECT_NE(cap.svg.find("M7 7 Z"), std::string::npos);
}

// With y scale 2, the arc centre (1, 4) records as (1, 2) and the corner (2, 4) as (2, 2), while
// radius and angles are kept as given.
TEST(DrawingBuilder, ContourRecordsItsArcsWithPlacedCentres) {
  const auto cap = captured([](Dwg& d) {
    d.recScale(1, 2);
    d.contour({{0, 0}, {2, 0}, {2, 4}}, {{{1, 4}, 1, 0.5, 1.5, 0, 1}}, STY(10).net, true);
  });
  ASSERT_EQ(cap.geo.size(), 1u);
  ASSERT_TRUE(cap.geo[0].arcs);
  const auto& a = cap.geo[0].arcs->at(0);
  EXPECT_EQ(a.c, (sm::kernel::Pt{1, 2}));
  EXPECT_EQ(a.r, 1);
  EXPECT_EQ(a.a0, 0.5);
  EXPECT_EQ(a.i1, 1);
  expectRecord(cap.geo[0], "cut", true, {{0, 0}, {2, 0}, {2, 2}});
}

// End point of a dimension drawn from the origin, and the rotation its label is expected to show.
struct DimCase {
  double x2, y2;
  double shownAngle;
};

TEST(DrawingBuilder, DimensionLabelsFollowTheLineFoldedIntoTheUpperHalfTurn) {
  // A line at 120° shows its label at -60, one going straight down shows 90, and level lines
  // either way show 0.
  const double c120 = std::cos(120 * M_PI / 180), s120 = std::sin(120 * M_PI / 180);
  for (const DimCase& c :
       {DimCase{10 * c120, 10 * s120, -60}, DimCase{0, -10, 90}, DimCase{10, 0, 0}, DimCase{-10, 0, 0}}) {
    Dwg d;
    d.line(0, 0, 60, 60, STY(60).thin);  // span 60: tick 1
    DimOpt o;
    o.rot = true;
    d.dim(0, 0, c.x2, c.y2, "外包宽 123.4", o);
    const std::string svg = d.out();
    std::smatch m;
    // A horizontal label is written without a rotation.
    const double shown = std::regex_search(svg, m, std::regex("rotate\\(([-0-9.]+) ")) ? std::stod(m[1]) : 0;
    EXPECT_NEAR(shown, c.shownAngle, 1e-3) << svg;
  }
}

// The first dimension has a badge number, a print text and an offset of one tick. The second has
// none of these and is not listed in dims.
TEST(DrawingBuilder, DimensionDrawsThreeMarksALabelAndItsTapZone) {
  Dwg d;
  std::vector<HotZone> zones;
  const auto cap = collectFig([&] {
    Dwg d;
    d.line(0, 0, 120, 0, STY(120).thin);  // span 120: tick 2
    DimOpt o;
    o.n = 1;
    o.print = "123.4";
    o.off = 1;
    d.dim(0, 0, 100, 0, "外包宽 123.4", o);
    d.dim(0, 0, 0, 10, "圆周长");
    zones = d.zones();
    return d.out();
  });
  // Each line is recorded in two pieces, broken around its own label.
  // The short upright line's label, kept off the long line's end, covers its upper half.
  ASSERT_EQ(cap.geo.size(), 8u);
  // The two pieces of the offset line end and start at its label, so their meeting point is taken
  // from the records.
  const double leftEnd = cap.geo[1].p[1][0], rightStart = cap.geo[2].p[0][0];
  expectRecord(cap.geo[1], "mark", false, {{0, 2}, {leftEnd, 2}});  // moved off by one tick along (0, 1)
  expectRecord(cap.geo[2], "mark", false, {{rightStart, 2}, {100, 2}});
  EXPECT_LT(leftEnd, rightStart);
  // The gap is centred on the line's midpoint, 100 / 2 = 50.
  EXPECT_NEAR((leftEnd + rightStart) / 2, 50, 1e-9);
  // Ticks span one unit each side of the offset line at y 2.
  expectRecord(cap.geo[3], "mark", false, {{0, 1}, {0, 3}});
  expectRecord(cap.geo[4], "mark", false, {{100, 1}, {100, 3}});
  // Records 5 to 7 belong to the upright dimension: a single line piece and its two ticks.
  EXPECT_EQ(cap.geo[5].p[0], (sm::kernel::Pt{0, 0}));
  EXPECT_EQ(cap.geo[7].p[0], (sm::kernel::Pt{1, 10}));
  // Only the dimension given a number n is listed.
  ASSERT_EQ(cap.dims.size(), 1u);
  EXPECT_EQ(cap.dims[0].n, 1);
  EXPECT_EQ(cap.dims[0].label, "外包宽 123.4");
  ASSERT_EQ(zones.size(), 2u);
  // The zone title is the label's leading word, and its trailing number becomes the one row under
  // "尺寸".
  EXPECT_EQ(zones[0].t, "外包宽");
  ASSERT_EQ(zones[0].rows.size(), 1u);
  EXPECT_EQ(zones[0].rows[0], (std::pair<std::string, std::string>{"尺寸", "123.4"}));
  // The zone's segment follows the offset line, not the measured points.
  EXPECT_EQ(zones[0].segs[0], (Seg{0, 2, 100, 2}));
  EXPECT_EQ(zones[1].t, "圆周长");
  EXPECT_TRUE(zones[1].rows.empty());
  // The drawing shows the print text; the annotation keeps the number badge.
  EXPECT_NE(cap.svg.find(">123.4</text>"), std::string::npos);
  EXPECT_EQ(cap.svg.find(">外包宽 123.4<"), std::string::npos);
  ASSERT_FALSE(cap.annotations.empty());
  EXPECT_EQ(cap.annotations[0].text, "[1] 123.4");
}

// An empty Dwg writes nothing, and n3 rounds to three places with -0.0001 giving "0".
TEST(DrawingBuilder, OutWritesThreeDecimalsAndNothingForAnEmptyDrawing) {
  Dwg empty;
  EXPECT_EQ(empty.out(), "");
  Dwg d;
  d.poly({{-0.0001, 1.23456}, {2, 3}}, STY(1).net);
  const std::string svg = d.out(0, false);
  EXPECT_NE(svg.find("d=\"M0 1.235 L2 3\""), std::string::npos) << svg;
  EXPECT_EQ(n3(-0.0004), "0");
  EXPECT_EQ(n3(2.5), "2.5");
  // Magnitudes this large are written in exponent form.
  EXPECT_EQ(n3(1e21), "1e+21");
}

// The markup's number text is toFixed(3) with trailing zeros trimmed.
TEST(DrawingBuilder, MarkupNumbersMatchToFixedEverywhere) {
  // Zeros are trimmed only after a decimal point, so "100" keeps its own, and a rounded "-0"
  // becomes "0".
  auto expected = [](double x) {
    std::string s = sm::toFixed(x, 3);
    if (s.find('.') != std::string::npos) {
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
    }
    return s == "-0" ? std::string("0") : s;
  };
  // Values at or near a rounding half, signed zeros, subnormals, and large values where fractions
  // are coarse.
  std::vector<double> xs = {0,
                            -0.0,
                            1.0005,
                            2.0005,
                            0.0005,
                            -0.0005,
                            0.00049999999999999,
                            1.2345,
                            123456.7895,
                            -98765.4321,
                            1e-300,
                            5e-324,
                            0.1 + 0.2,
                            999999999999.9995,
                            4503599627370495.5,
                            1e14 + 0.0625,
                            12.5,
                            1e15 - 0.5};
  unsigned long long seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    // A 64-bit linear congruential step, reproducible from the fixed seed.
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // The top 6 bits give 0..63, so scales run from 2^-20 to 2^43.
    const double mag = std::ldexp(1.0, static_cast<int>(seed >> 58) - 20);
    // The top 53 bits over 2^53 give [0, 1), shifted to [-0.5, 0.5) before scaling.
    xs.push_back((static_cast<double>(seed >> 11) / 9007199254740992.0 - 0.5) * mag);
  }
  // hexfloat prints the exact failing value.
  for (double x : xs) EXPECT_EQ(n3(x), expected(x)) << std::hexfloat << x;
}

TEST(DrawingBuilder, MarkupHasNoStyleAttributeAndEscapesEveryText) {
  Dwg d;
  d.line(0, 0, 10, 0, STY(10).net);
  TxtOpt o;
  o.n = 3;
  d.txt(5, 5, "<a & \"b\">", o);
  const std::string svg = d.out();
  EXPECT_EQ(svg.find("style="), std::string::npos);
  EXPECT_NE(svg.find("&lt;a &amp; &quot;b&quot;&gt;"), std::string::npos);
  // Presentation settings are written as attributes, since no style attribute may appear.
  EXPECT_NE(svg.find("paint-order=\"stroke\""), std::string::npos);
}

// Outside a capture a NaN stroke is simply left out of the markup; inside one, a non-finite point
// makes the capture throw.
TEST(DrawingBuilder, NonFiniteStrokesStayOutOfTheMarkupAndTheCaptureIsRefused) {
  Dwg d;
  d.line(0, 0, 10, 0, STY(10).net);
  d.line(0, 0, NAN, 1, STY(10).net);
  const std::string svg = d.out();
  EXPECT_EQ(svg.find("nan"), std::string::npos);
  EXPECT_EQ(svg.find("NaN"), std::string::npos);
  try {
    // Reaching FAIL means the capture returned instead of throwing.
    captured([](Dwg& d) { d.poly({{0, 0}, {INFINITY, 1}}, STY(10).net, true); });
    FAIL() << "a capture holding a non-finite point passed";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), NON_FINITE_ERROR);
  }
}

// A throwing inner capture must leave the outer one's records untouched, and a succeeding inner
// capture keeps its records to itself.
TEST(FigureCapture, AFailingInnerFigureLeavesTheOuterCaptureAsItWas) {
  const auto outer = collectFig([] {
    Dwg d;
    d.line(0, 0, 1, 0, STY(1).net);
    EXPECT_THROW(collectFig([] {
                   Dwg inner;
                   inner.line(5, 5, 6, 6, STY(1).net);
                   throw std::runtime_error("inner failed");
                   return inner.out();
                 }),
                 std::runtime_error);
    const auto ok = collectFig(
        [] {
          Dwg inner;
          inner.line(7, 7, 8, 8, STY(1).bend);
          return inner.out();
        },
        true);
    EXPECT_EQ(ok.geo.size(), 1u);
    EXPECT_NE(ok.svg.find("<pattern"), std::string::npos);  // asked for its grid
    d.line(0, 0, 0, 1, STY(1).net);
    return d.out();
  });
  // The inner lines at (5, 5) and (7, 7) never reach the outer capture's records.
  ASSERT_EQ(outer.geo.size(), 2u);
  expectRecord(outer.geo[1], "cut", false, {{0, 0}, {0, 1}});
  EXPECT_EQ(outer.svg.find("<pattern"), std::string::npos);  // captures draw without grid
  EXPECT_FALSE(captureState().open);
}

// The 400 × 300 outline is drawn at unit scale 10 under the record scale 2, so it maps to x / 10
// and y · -2 / 10.
TEST(ScreenCutOverlay, ViewBoxCoversTheMappedMillimetreBoundsAndHidesOwnCuts) {
  sm::sheet::SheetEntity e;
  e.type = "POLYLINE";
  e.layer = "CUT";
  e.closed = true;
  e.points = {{0, 0}, {400, 0}, {400, 300}, {0, 300}};
  ScreenCutScope scope(ScreenCut{{e}, 10});
  Dwg d;
  d.recScale(1, 2);
  d.poly({{0, 0}, {1, 0}, {1, -1}}, STY(10).net, true);
  const std::string svg = d.out(0);
  // x 0..40, y -300*2/10 = -60..0: the top of the millimetres is the drawing's smallest y.
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(svg, m, std::regex("viewBox=\"([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+)\"")));
  EXPECT_LE(std::stod(m[1]), 0);
  EXPECT_LE(std::stod(m[2]), -60);
  EXPECT_GE(std::stod(m[1]) + std::stod(m[3]), 40);
  EXPECT_GE(std::stod(m[2]) + std::stod(m[4]), 0);
  EXPECT_NE(svg.find("data-legacy-cut=\"1\""), std::string::npos);
  EXPECT_NE(svg.find("data-core-cut=\"0\""), std::string::npos);
  // The mapping from the example above: x divided by 10, y times -2 / 10.
  EXPECT_NE(svg.find("scale(0.1 -0.2)"), std::string::npos);
  // One screen width, whatever the unit's scale.
  EXPECT_NE(svg.find("stroke-width=\"1.5\" vector-effect=\"non-scaling-stroke\""), std::string::npos);
}

// Drawing ids count on from the session's first id in construction order, and zones are stored
// only for drawings that registered some.
TEST(DrawSession, DrawingIdsCountFromTheRequestsFirstIdAndZonesAreKeptPerDrawing) {
  SessionScope s(41);
  Dwg a;
  Dwg b;
  EXPECT_EQ(a.id(), "g41");
  EXPECT_EQ(b.id(), "g42");
  b.hot({{0, 0, 1, 1}}, "边");
  b.line(0, 0, 1, 1, STY(1).net);
  a.line(0, 0, 1, 1, STY(1).net);
  a.out();
  b.out();
  // Two drawings took 41 and 42, so 43 is next.
  EXPECT_EQ(s.session().nextGid, 43);
  ASSERT_EQ(s.session().zones.size(), 1u);
  EXPECT_EQ(s.session().zones[0].first, "g42");
}

}  // namespace
