/*
 * Checks square-to-round transition pieces rolled between flat and formed, for 1, 2, 4 and 8
 * parts, both centred and offset. Laid out, every point sits on z = 0. Formed, every triangle
 * keeps its flat side lengths. Each allowance strip stays in the plane of the triangle that owns
 * its edge. Both meshes list faces in the same order: each piece's triangles, then its strips.
 */
#include <gtest/gtest.h>

#include "roll_checks.hpp"
#include "sheetmetal/drawing/solid.hpp"
#include "sheetmetal/kernel/sq2r.hpp"

namespace {

using namespace sm::drawing;
using namespace rollcheck;
namespace K = sm::kernel;

K::SqPiecesInput transition(int parts, double x0, double x1) {
  K::SqPiecesInput in;
  in.x0 = x0, in.x1 = x1, in.W = 500, in.H = 100, in.r = 250, in.n = 20, in.parts = parts;
  in.aSq = 3, in.aRd = 2, in.lap = 4;
  return in;
}

// Straight morphs do not keep lengths on the way, but flat and formed the
// pieces' triangles are the same triangles.
TEST(SqPiecesRoll, TrianglesKeepTheirFlatSideLengthsWhenFormed) {
  for (int parts : {1, 2, 4, 8})
    for (const auto& [x0, x1] : std::vector<std::pair<double, double>>{{-250, 250}, {-100, 400}}) {
      SCOPED_TRACE("parts " + std::to_string(parts) + " x0 " + std::to_string(x0));
      const K::SqDevelopment dev = K::sqPieces(transition(parts, x0, x1));
      const K::SqFlatGeometry flat = K::sqPieceFlatGeometry(dev);
      const Mesh laid = sqPiecesMesh(dev, flat, 0), formed = sqPiecesMesh(dev, flat, 1);
      ASSERT_EQ(laid.opt.polys.size(), formed.opt.polys.size());
      for (const P3& p : allPoints(laid)) EXPECT_EQ(p[2], 0);
      EXPECT_EQ(formed.opt.edges.size(), dev.pieces.size());
      // f walks the polys in that shared order and must reach each piece's strips right after its
      // triangles.
      size_t f = 0;
      for (const auto& pc : dev.pieces) {
        for (size_t t = 0; t < pc.tl.size(); ++t, ++f) {
          const auto& a = laid.opt.polys[f].p;
          const auto& b = formed.opt.polys[f].p;
          ASSERT_EQ(b.size(), 3u);
          // The tolerance is scaled by the width W = 500.
          for (int e = 0; e < 3; ++e)
            EXPECT_NEAR(dist(a[e], a[(e + 1) % 3]), dist(b[e], b[(e + 1) % 3]), 1e-9 * 500);
        }
        // Allowance strips continue the plane of the triangle owning their edge.
        for (const K::SqQuad& q : pc.quads) {
          std::vector<P3> plane = formed.opt.polys[f++].p;
          // The owning triangle's three formed vertices are added, and inOnePlane treats fewer
          // than four points as planar.
          for (int v : pc.tl[static_cast<size_t>(q.own)]) plane.push_back(dev.P3(v));
          EXPECT_TRUE(inOnePlane(plane));
        }
      }
    }
}

}  // namespace
