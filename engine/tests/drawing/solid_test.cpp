/*
 * Tests the solid-view renderer. It covers coneMesh rolling flat rings into a cone, solidFrame and
 * solid turning 3D rows plus optional faces, polygons and lines into SVG, elClamp, morphRows, and
 * drawFigure across the catalogue. Mesh results are checked against geometry the test computes
 * itself: distance from the apex, circle radius and summed arc length. SVG output is checked by
 * searching its text for viewBox, fill-opacity, pattern and path attributes. The last test walks
 * every page, mode and view, drawing each at a near-zero tau before larger ones.
 */
#include "sheetmetal/drawing/solid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>

#include "sheetmetal/catalogue/catalogue.hpp"
#include "sheetmetal/component_drawing/figure.hpp"

namespace {

using namespace sm::drawing;
constexpr double PI = 3.14159265358979323846;

// Three-argument std::hypot gives the straight 3D distance; norm is the distance from the origin,
// where the cone's apex sits.
double dist(const P3& a, const P3& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }
double norm(const P3& a) { return dist(a, {0, 0, 0}); }

// Every state of the cone roll keeps slant and arc lengths: checked against
// the cone's own geometry, not against the mesh formula.
TEST(ConeRoll, KeepsSlantAndArcLengthsAndClosesAtOne) {
  // Two ring radii; each ring is sampled at STEPS + 1 = 25 polar points from angle 0 to the sector
  // angle full.
  const std::vector<double> rhos{3, 7.5};
  constexpr int STEPS = 24;
  // Sector angles from a quarter turn to just under a full turn, so the formed cone ranges from
  // narrow to nearly flat.
  for (double full : {PI / 2, PI, 1.9 * PI}) {
    std::vector<std::vector<std::array<double, 2>>> rings;
    for (double rho : rhos) {
      rings.emplace_back();
      for (int k = 0; k <= STEPS; ++k) rings.back().push_back({rho, full * k / STEPS});
    }
    for (double tau : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      SCOPED_TRACE("full " + std::to_string(full) + " tau " + std::to_string(tau));
      const Rows3 rows = coneMesh(rings, full, tau);
      for (size_t i = 0; i < rows.size(); ++i) {
        // A ring's z and radius are read from its first point, and every other point must match
        // them.
        const double rho = rhos[i], z = rows[i][0][2], r = std::hypot(rows[i][0][0], rows[i][0][1]);
        double arc = 0;
        for (size_t k = 0; k < rows[i].size(); ++k) {
          const P3& p = rows[i][k];
          // Each point keeps its flat distance rho from the apex: the slant length is preserved at
          // every tau.
          EXPECT_NEAR(norm(p), rho, 1e-9);
          EXPECT_NEAR(p[2], z, 1e-9);  // each ring is one circle round the axis
          EXPECT_NEAR(std::hypot(p[0], p[1]), r, 1e-9);
          if (k > 0) {
            const P3& q = rows[i][k - 1];
            // Angle between consecutive points about the z axis, from the dot product of their xy
            // parts over r²; the clamp keeps acos defined when rounding pushes the ratio just past
            // ±1.
            const double turn = std::acos(std::clamp((p[0] * q[0] + p[1] * q[1]) / (r * r), -1.0, 1.0));
            arc += r * turn;
          }
        }
        // The summed arcs must equal the flat arc rho·full at every tau; for example, rho 3 and
        // full π give 3π.
        EXPECT_NEAR(arc, rho * full, 1e-7);
        if (tau == 0) EXPECT_NEAR(z, 0, 1e-12);
        if (tau == 1) {
          // Fully formed, the circumference 2πr equals the flat arc, so r = rho·full/(2π); rho 3
          // and full π/2 give r = 0.75.
          EXPECT_NEAR(r, rho * full / (2 * PI), 1e-9);
          EXPECT_NEAR(dist(rows[i].front(), rows[i].back()), 0, 1e-9);
        }
      }
    }
  }
}

TEST(ConeRoll, ZeroFullAngleDrawsWithoutNonFiniteNumbers) {
  // A zero sector angle makes the mesh non-finite, as the next line asserts. The SVG must still
  // carry no nan or inf text and must fall back to the unit frame.
  const Rows3 rows = coneMesh({{{1, 0}, {1, 0}}, {{2, 0}, {2, 0}}}, 0, 1);
  EXPECT_FALSE(std::isfinite(rows[0][0][0]));
  const std::string svg = solid(rows, {}, ROT0);
  EXPECT_EQ(svg.find("nan"), std::string::npos);
  EXPECT_EQ(svg.find("inf"), std::string::npos);
  // The fallback frame is 2.24 wide and centred on the origin, the same as the all-non-finite
  // model below.
  EXPECT_NE(svg.find("viewBox=\"-1.12 -1.12 2.24 2.24\""), std::string::npos);
}

TEST(Solid, AllNonFiniteModelTakesTheUnitFrame) {
  const double nan = std::nan("");
  SolidOpt o;
  // Every point in the polygon, line and rows has at least one NaN or infinite coordinate, so no
  // finite point is left to frame.
  o.polys.push_back({{{nan, 0, 0}, {1, nan, 0}, {0, 1, INFINITY}}});
  o.lines.push_back({{nan, nan, nan}, {0, 0, 0}});
  const auto frame = solidFrame({{{nan, nan, nan}, {nan, 1, 1}}}, o, ROT0);
  EXPECT_DOUBLE_EQ(frame[0], -1.12);
  EXPECT_DOUBLE_EQ(frame[2], 2.24);
  EXPECT_DOUBLE_EQ(frame[3], 2.24);
  const std::string svg = solid({{{nan, nan, nan}, {nan, 1, 1}}}, o, ROT0);
  EXPECT_NE(svg.find("viewBox=\"-1.12 -1.12 2.24 2.24\""), std::string::npos);
  EXPECT_EQ(svg.find("nan"), std::string::npos);
}

// Depth order: far faces first; faces at equal depth keep their input order.
TEST(Solid, DrawsFarToNearKeepingInputOrderAtEqualDepth) {
  // Elevation 0.3 is the same view used by the shading test below.
  const View straight{0, 0.3};  // depth grows with y
  SolidOpt o;
  auto square = [](double x, double y) {
    return std::vector<P3>{{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}};
  };
  o.faces = {square(0, 0), square(5, 0), square(2, 4)};  // the last is farthest
  const std::string svg = solid({}, o, straight);
  std::vector<double> xs;
  // Captures the x of each path's first move command, which tells which square was drawn at each
  // position in the output.
  const std::regex move(R"(<path d="M(-?[0-9.]+) )");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), move); it != std::sregex_iterator(); ++it)
    xs.push_back(std::stod((*it)[1]));
  ASSERT_EQ(xs.size(), 3u);
  // Expected order: the far square at x 2 first, then the two squares at y 0 in their input order,
  // x 0 before x 5.
  EXPECT_DOUBLE_EQ(xs[0], 2);
  EXPECT_DOUBLE_EQ(xs[1], 0);
  EXPECT_DOUBLE_EQ(xs[2], 5);
}

TEST(Solid, FrameIsSquareAroundTheProjectionAndShadesByTheFixedLight) {
  // A flat square seen from straight above the x axis: its normal is z.
  const Rows3 rows{{{0, 0, 0}, {4, 0, 0}}, {{0, 2, 0}, {4, 2, 0}}};
  const View v{0, 0.3};
  // Projected width is 4 and height is 2·sin 0.3 ≈ 0.59, so the square frame's side is 1.12 × 4.
  const auto frame = solidFrame(rows, {}, v);
  // Projected width 4, height 2·sin 0.3: the side follows the larger.
  EXPECT_NEAR(frame[2], 1.12 * 4, 1e-12);
  // The frame is centred on the projection's centre, x = 2.
  EXPECT_NEAR(frame[0] + frame[2] / 2, 2, 1e-12);
  const std::string svg = solid(rows, {}, v);
  const double lit = 0.82 / 1.0;  // |n·light| with n = z
  char want[64];
  // Opacity is 0.20 plus 0.62 times the lit fraction: 0.20 + 0.62·0.82 = 0.7084, printed to three
  // places as 0.708.
  std::snprintf(want, sizeof want, "fill-opacity=\"%.3f\"", 0.20 + 0.62 * lit);
  EXPECT_NE(svg.find(want), std::string::npos) << svg;
  EXPECT_EQ(svg.find("<pattern"), std::string::npos);  // no grid
}

TEST(Solid, ElevationIsClamped) {
  // 1.0 clamps down to 0.52, -3 clamps up to 0.10, 0.4 passes through unchanged, and NaN and
  // infinity both give 0.30.
  const std::vector<std::pair<double, double>> cases{
      {1.0, 0.52}, {-3, 0.10}, {0.4, 0.4}, {std::nan(""), 0.30}, {INFINITY, 0.30}};
  for (const auto& [in, want] : cases) EXPECT_DOUBLE_EQ(elClamp(in), want) << in;
}

TEST(Solid, MorphBlendsStraightFromFlatToFormed) {
  // The flat point's NaN z must still blend to 3 halfway toward 6, so the flat NaN counts as 0
  // here; x and y go 0→2 and 0→4.
  const Rows3 flat{{{0, 0, std::nan("")}}}, formed{{{2, 4, 6}}};
  const Rows3 half = morphRows(flat, formed, 0.5);
  EXPECT_EQ(half[0][0], (P3{1, 2, 3}));
}

// Every page in each of its modes and views: a rolled view above the flat
// threshold (members without one stay flat), the flat drawing below it, and
// never a non-finite number.
std::vector<sm::catalogue::Vals> variantsOf(const sm::catalogue::PageSpec& page) {
  // Only pages keyed here get views; each listed view is crossed with every mode of the page.
  static const std::map<std::string, std::vector<std::string>> VIEWS{{"e1", {"半页", "整套"}},
                                                                     {"e2", {"半页", "整套"}},
                                                                     {"h1", {"原图", "下料页"}},
                                                                     {"t3", {"管斜接展开", "平面椭圆孔"}}};
  // Starts with one empty value set, so a page with neither modes nor views is still drawn once.
  std::vector<sm::catalogue::Vals> out{{}};
  if (!page.modes.empty()) {
    out.clear();
    // With modes, each mode replaces the empty set with its own set, keyed by the page key plus
    // "_mode".
    for (const auto& m : page.modes) out.push_back({{page.k + "_mode", m.id}});
  }
  const auto views = VIEWS.find(page.k);
  if (views == VIEWS.end()) return out;
  std::vector<sm::catalogue::Vals> withViews;
  for (const auto& v : out)
    for (const auto& view : views->second) {
      auto vals = v;
      // Each combination copies the mode's set and adds the view under the page key plus "_view".
      vals[page.k + "_view"] = view;
      withViews.push_back(vals);
    }
  return withViews;
}

TEST(RolledFigure, EveryPageRollsAboveTheThresholdAndStaysFlatBelow) {
  // Matches nan or inf at the start or after a non-letter, ignoring case, so a word like "banana"
  // does not count.
  const std::regex NON_FINITE("(^|[^a-z])(nan|inf)", std::regex::icase);
  int rolledKinds = 0;
  for (const auto& page : sm::catalogue::pages()) {
    if (!page.behaviour.run) continue;
    for (const auto& vals : variantsOf(page)) {
      SCOPED_TRACE(page.k + " " + (vals.empty() ? "" : vals.begin()->second + " " + vals.rbegin()->second));
      FigureRequest rq;
      rq.page = &page;
      rq.rq.vals = vals;
      // tau 0.0005 stands for the flat drawing, and its SVG must carry the grid pattern.
      rq.tau = 0.0005;
      FigureAnswer flat;
      try {
        flat = drawFigure(rq);
      } catch (const std::exception&) {
        // Pages whose drawFigure throws at the flat tau are skipped for every tau.
        continue;  // no figure on this page
      }
      EXPECT_NE(flat.svg.find("<pattern"), std::string::npos);
      const bool rolls = hasRolledView(flat.kind);
      rolledKinds += rolls;
      // 0.0011 lies above the flat threshold: rolled kinds lose the grid from there on, while
      // kinds without a rolled view keep it at every tau.
      for (double tau : {0.0011, 0.5, 1.0}) {
        rq.tau = tau;
        const FigureAnswer drawn = drawFigure(rq);
        EXPECT_EQ(drawn.svg.find("<pattern") == std::string::npos, rolls) << flat.kind << " " << tau;
        EXPECT_FALSE(std::regex_search(drawn.svg, NON_FINITE));
        if (rolls) EXPECT_NE(drawn.svg.find("fill-opacity"), std::string::npos);
      }
    }
  }
  // At least one kind must roll, so the rolled branch above was exercised.
  EXPECT_GT(rolledKinds, 0);
}

}  // namespace
