/*
 * Checks tee and miter branch pieces. Each piece is rolled through teeBranchRows into five rows of
 * points at tau 0, flat, or 1, formed. Formed, the cut row, row 4, must lie on the main pipe, or
 * for a miter on a plane section of a straight pipe. Flat, the distances between points must match
 * the pattern's own coordinates. A further check counts the SVG faces to show the main pipe drawn
 * only from tau 0.98 on.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sheetmetal/drawing/solid.hpp"
#include "sheetmetal/kernel/tee.hpp"

namespace {

using namespace sm::drawing;
namespace K = sm::kernel;

struct TeeCase {
  const char* name;
  K::TeeModel model;
  double Cb, L, lap;
};

std::vector<TeeCase> teeCases() {
  return {{"concentric", K::calcTee({300, 150, 12, std::nullopt}), 150, 20, 3},
          {"eccentric", K::calcTee({300, 150, 16, 10.0}), 150, 20, 0},
          {"oblique", K::calcTeeUni({450, 200, 65.66, 0, 50}), 200, 50, 2.5}};
}

// Formed, the cut row sits on the main pipe (axis x); flat, the sheet lies in
// one plane at true size.
TEST(TeeRoll, CutRowMeetsTheMainPipeAndTheFlatSheetIsTrueSize) {
  for (const auto& c : teeCases()) {
    SCOPED_TRACE(c.name);
    const K::TeePiece pc = K::teePiece(c.model, {c.Cb, c.L, c.lap});
    // The column positions come from the flat geometry, with seq.size() − 1 passed as its count
    // argument.
    const auto xs = K::teePieceFlatGeometry(pc, static_cast<int>(c.model.seq.size()) - 1).xs;
    const K::TeeSurf surf = K::teeSurf(c.model.kind, c.model, pc);
    const Surface pt = [&](double psi, double y) { return surf.pt(psi, y); };

    const Rows3 formed = teeBranchRows(pc, pt, xs, 1);
    ASSERT_EQ(formed.size(), 5u);
    for (size_t j = 0; j < xs.size(); ++j) {
      const P3& p = formed[4][j];
      // The main pipe's axis is x, so the distance from it is hypot(y, z), with tolerance relative
      // to R.
      EXPECT_NEAR(std::hypot(p[1], p[2]), surf.R, 1e-6 * surf.R) << "x " << xs[j];
    }

    const Rows3 flat = teeBranchRows(pc, pt, xs, 0);
    for (int r = 0; r <= 4; ++r)
      for (size_t j = 0; j < xs.size(); j += 3) {
        // Flat, row r at column j stands at height ht(x)·r/4. The distance from the last point of
        // row 4 − r must equal the plain 2D distance in (x, height). Only every third column is
        // checked.
        const double ya = pc.ht(xs[j]) * r / 4, yb = pc.ht(xs.back()) * (4 - r) / 4;
        const double d =
            std::hypot(flat[r][j][0] - flat[4 - r].back()[0], flat[r][j][1] - flat[4 - r].back()[1],
                       flat[r][j][2] - flat[4 - r].back()[2]);
        EXPECT_NEAR(d, std::hypot(xs[j] - xs.back(), ya - yb), 1e-6 * c.Cb);
      }
  }
}

TEST(TeeRoll, MainPipeShowsOnlyWhenNearlyFormed) {
  const TeeCase c = teeCases()[0];
  const K::TeePiece pc = K::teePiece(c.model, {c.Cb, c.L, c.lap});
  const auto xs = K::teePieceFlatGeometry(pc, 12).xs;
  const K::TeeSurf surf = K::teeSurf(c.model.kind, c.model, pc);
  // Faces are counted as occurrences of "fill-opacity" in the SVG.
  auto faces = [&](double tau) {
    const std::string svg = teeSolid(pc, surf, xs, tau, ROT0);
    size_t n = 0;
    for (size_t at = svg.find("fill-opacity"); at != std::string::npos; at = svg.find("fill-opacity", at + 1))
      ++n;
    return n;
  };
  // Five rows give four bands, so each gap between columns gives four branch faces. The main pipe
  // adds 40 × 6 = 240 faces, at 0.98 but not at 0.97.
  const size_t branch = 4 * (xs.size() - 1);
  EXPECT_EQ(faces(0.97), branch);
  EXPECT_EQ(faces(0.98), branch + 40 * 6);
}

// Formed, a pipe cut by a plane: the cut row lies on the pipe and in one plane.
TEST(MiterRoll, CutRowIsAPlaneSectionOfThePipe) {
  const double C = 80, H = 19, L = 50;
  const K::TeeModel model = K::calcMiter({C, H});
  const K::TeePiece pc = K::miterPiece(model, {C, L, 0});
  const auto xs = K::teePieceFlatGeometry(pc, 12).xs;
  const K::TeeSurf surf = straightPipe(C);
  const Surface pt = [&](double psi, double y) { return surf.pt(psi, y); };
  const Rows3 rows = teeBranchRows(pc, pt, xs, 1);
  double lo = INFINITY, hi = -INFINITY;
  for (const P3& p : rows[4]) {
    // A pipe of circumference C = 80 has radius about 12.73.
    EXPECT_NEAR(std::hypot(p[0], p[1]), C / (2 * M_PI), 1e-9);
    lo = std::min(lo, p[2]), hi = std::max(hi, p[2]);
  }
  EXPECT_NEAR(hi - lo, H, 1e-6);
  // Least-squares plane z = a + b·x + c·y through the cut row, then its worst miss.
  double m[3][4] = {};
  // This builds the normal equations for a, b and c, with the right-hand side in column 3.
  for (const P3& p : rows[4]) {
    const double v[3] = {1, p[0], p[1]};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r][c] += v[r] * v[c];
      m[r][3] += v[r] * p[2];
    }
  }
  // Gauss–Jordan elimination without pivoting leaves only the diagonal, so each unknown is
  // m[r][3]/m[r][r].
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      if (r != c) {
        const double f = m[r][c] / m[c][c];
        for (int q = 0; q < 4; ++q) m[r][q] -= f * m[c][q];
      }
  double worst = 0;
  for (const P3& p : rows[4])
    worst = std::max(
        worst, std::abs(p[2] - m[0][3] / m[0][0] - m[1][3] / m[1][1] * p[0] - m[2][3] / m[2][2] * p[1]));
  EXPECT_LT(worst, 1e-9);
}

}  // namespace
