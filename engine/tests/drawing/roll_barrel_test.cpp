#include <gtest/gtest.h>

#include "roll_checks.hpp"
#include "sheetmetal/drawing/solid.hpp"
#include "sheetmetal/kernel/plate.hpp"

namespace {

using namespace sm::drawing;
using namespace rollcheck;
namespace K = sm::kernel;

K::BoxSheet barrel(std::vector<double> sides, double lapW, double lapL) {
  K::BoxSheetInput in;
  in.len = 100, in.sides = std::move(sides), in.lapW = lapW, in.lapL = lapL;
  in.m1 = {0.9, 10}, in.m2 = {4.3, 35}, in.ends = "cut";
  return K::boxSheet(in);
}

// Formed, the sheet lies on the lines of its section; flat, it stands upright
// at true size.
TEST(BarrelRoll, SheetFoldsOntoItsRectangleAndLiesFlatAtTrueSize) {
  struct Case {
    const char* name;
    std::vector<double> sides;
  };
  for (const auto& c : std::vector<Case>{{"four sides", {80, 50, 80, 50}}, {"U", {80, 50, 80, 0}}}) {
    SCOPED_TRACE(c.name);
    const K::BoxSheet bx = barrel(c.sides, 5, 6);
    const Mesh formed = barrelMesh(bx, 5, 6, 1), flat = barrelMesh(bx, 5, 6, 0);
    const double L = c.sides[0], W = c.sides[1];
    for (const P3& p : allPoints(formed)) {
      const bool onSide = std::abs(p[1]) < 1e-9 || std::abs(p[1] - W) < 1e-9 || std::abs(p[0]) < 1e-9 ||
                          std::abs(p[0] - L) < 1e-9;
      EXPECT_TRUE(onSide) << p[0] << " " << p[1];
      EXPECT_GE(p[2], -1e-9);
      EXPECT_LE(p[2], 100 + 1e-9);
    }
    EXPECT_TRUE(inOnePlane(allPoints(flat)));
    const auto& out = flat.opt.edges.at(0).p;
    ASSERT_EQ(out.size(), bx.outline.size());
    for (size_t i = 1; i < out.size(); ++i)
      EXPECT_NEAR(
          dist(out[i], out[i - 1]),
          std::hypot(bx.outline[i][0] - bx.outline[i - 1][0], bx.outline[i][1] - bx.outline[i - 1][1]), 1e-9);
    EXPECT_DOUBLE_EQ(flat.opt.polys.front().k, 0.9);  // the lap
    EXPECT_DOUBLE_EQ(flat.opt.polys.back().k, 0.9);
  }
}

TEST(BarrelRoll, LapsRunOnAlongTheEndSides) {
  const std::vector<double> sides{80, 50, 80, 50};
  const K::BoxSheet bx = barrel(sides, 5, 6);
  const Mesh formed = barrelMesh(bx, 5, 6, 1);
  const auto& out = formed.opt.edges.at(0).p;
  // The sheet's first corner lies lapW before the start on the first side,
  // its far corner lapL past the end on the last side.
  EXPECT_NEAR(dist(out.front(), {-5, 0, 0}), 0, 1e-9);
  bool far = false;
  for (size_t i = 0; i < bx.outline.size(); ++i)
    if (bx.outline[i][0] == bx.X && bx.outline[i][1] == 0) far = dist(out[i], {0, -6, 0}) < 1e-9;
  EXPECT_TRUE(far);
}

}  // namespace
