// Inner boxes checked against plain polygon clipping: a box said to be inside
// leaves nothing when the outline is cut away from it.
#include "sheetmetal/nesting/inner_box.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "grid_paths.hpp"

namespace {

using namespace sm::nesting;
using sm::geometry::GridBox;
using sm::geometry::GridPath;
using sm::geometry::GridPaths;

using sm::nesting::test::MM;
using sm::nesting::test::mm;

// A regular polygon inscribed in a circle of radius r centred at (r, r), so its box starts at the
// origin.
GridPath disc(double r, int sides) {
  std::vector<std::pair<double, double>> pts;
  for (int i = 0; i < sides; ++i) {
    const double a = 2 * M_PI * i / sides;
    pts.push_back({r + r * std::cos(a), r + r * std::sin(a)});
  }
  return mm(pts);
}

// Cuts the outline away from the box with non-zero filling and sums what is left. Zero means the
// box lies wholly inside the outline.
double outsideArea(const GridBox& b, const GridPaths& outline) {
  const GridPaths box{{{b.minX, b.minY}, {b.maxX, b.minY}, {b.maxX, b.maxY}, {b.minX, b.maxY}}};
  double sum = 0;
  for (const auto& p : sm::geometry::difference(box, outline, sm::geometry::Fill::NonZero))
    sum += std::fabs(sm::geometry::gridArea(p));
  return sum;
}

double areaOf(const GridPath& p) { return std::fabs(sm::geometry::gridArea(p)); }

TEST(InnerBox, LiesInsideTheOutlineAndFillsMuchOfIt) {
  struct Case {
    const char* name;
    GridPath outline;
    double leastShare;  // of the outline's area
  };
  const std::vector<Case> cases{
      {"rectangle", mm({{0, 0}, {200, 0}, {200, 80}, {0, 80}}), 0.75},
      {"L-shape", mm({{0, 0}, {150, 0}, {150, 30}, {30, 30}, {30, 150}, {0, 150}}), 0.3},
      {"disc", disc(60, 48), 0.35},
      {"triangle", mm({{0, 0}, {120, 0}, {0, 90}}), 0.2},
      {"trapezoid", mm({{0, 0}, {240, 0}, {170, 100}, {70, 100}}), 0.4},
  };
  for (const auto& c : cases) {
    const GridPaths outline{c.outline};
    // The returned corner is an offset from the given box's corner. It is shifted by all.minX and
    // all.minY before testing.
    const std::optional<InnerBox> inner = innerBoxOf(outline, sm::geometry::gridBox(outline));
    ASSERT_TRUE(inner) << c.name;
    const GridBox all = sm::geometry::gridBox(outline);
    const GridBox placed{all.minX + inner->corner.X, all.minY + inner->corner.Y,
                         all.minX + inner->corner.X + inner->width,
                         all.minY + inner->corner.Y + inner->height};
    EXPECT_EQ(outsideArea(placed, outline), 0) << c.name;
    // leastShare is a floor on the box's share of the outline's area. For the 200 × 80 rectangle
    // the box must cover at least 0.75 of 16000 mm², which is 12000 mm².
    EXPECT_GE(double(inner->width) * double(inner->height), c.leastShare * areaOf(c.outline)) << c.name;
  }
}

TEST(InnerBox, KeepsWithinTheGivenBoxAndRefusesSlivers) {
  const GridPaths wide{mm({{0, 0}, {300, 0}, {300, 100}, {0, 100}})};
  // Limited to the first 100 mm of a 300 mm strip, the inner box must end by x = 100 mm.
  const std::optional<InnerBox> left = innerBoxOf(wide, {0, 0, 100 * MM, 100 * MM});
  ASSERT_TRUE(left);
  EXPECT_LE(left->corner.X + left->width, 100 * MM);
  // Thinner than the smallest box size.
  EXPECT_FALSE(innerBoxOf({mm({{0, 0}, {300, 0}, {300, 1.5}, {0, 1.5}})}, {0, 0, 300 * MM, 2 * MM}));
}

// Each case tests one way a box can leave the notched square. It may reach into the notch between
// x 40 and 60, touch the outer edge, pass a corner, or enclose the whole shape. Touching the edge
// at x = 0 already counts as not inside.
TEST(InnerBox, BoxInsideSeesEveryWayOut) {
  const GridPath notch =
      mm({{0, 0}, {100, 0}, {100, 100}, {60, 100}, {60, 40}, {40, 40}, {40, 100}, {0, 100}});
  struct Case {
    const char* name;
    GridBox box;
    bool inside;
  };
  const std::vector<Case> cases{
      {"in the solid base", {10 * MM, 10 * MM, 90 * MM, 30 * MM}, true},
      {"in one leg", {5 * MM, 50 * MM, 35 * MM, 95 * MM}, true},
      {"across the notch", {30 * MM, 50 * MM, 70 * MM, 60 * MM}, false},
      {"wholly in the notch", {45 * MM, 50 * MM, 55 * MM, 90 * MM}, false},
      {"touching an edge", {0, 10 * MM, 20 * MM, 20 * MM}, false},
      {"over a corner", {90 * MM, 90 * MM, 110 * MM, 110 * MM}, false},
      {"around the whole outline", {-10 * MM, -10 * MM, 110 * MM, 110 * MM}, false},
      {"far outside", {200 * MM, 200 * MM, 210 * MM, 210 * MM}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(boxInside(c.box, notch), c.inside) << c.name;
    // The clipping library agrees wherever the box is said to be inside.
    if (c.inside) EXPECT_EQ(outsideArea(c.box, {notch}), 0) << c.name;
  }
}

}  // namespace
