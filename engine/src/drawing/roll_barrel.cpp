/*
 * Maps a flat sheet onto a box section walked from the four side lengths, blending each point
 * toward its rolled place by tau. The sheet is cut into vertical strips at its own stations plus
 * 26 even ones, lap strips are shaded lighter, and the outline follows the same mapping.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "sheetmetal/drawing/solid.hpp"

namespace sm::drawing {
namespace {

namespace K = sm::kernel;

constexpr int STEPS = 25;
constexpr double LAP_K = 0.9;

struct Leg {
  std::array<double, 2> from, dir;
  double len;
};

// The section walks the sides +x, +y, -x, -y from the origin.
std::vector<Leg> sectionLegs(const std::array<double, 4>& sides) {
  static const std::array<std::array<double, 2>, 4> DIRS = {{{1, 0}, {0, 1}, {-1, 0}, {0, -1}}};
  std::vector<Leg> legs;
  std::array<double, 2> at{0, 0};
  for (size_t i = 0; i < sides.size(); ++i) {
    const double w = sides[i];
    // Zero, negative or NaN sides add no leg, so the walk turns on to the next direction with no
    // empty segment.
    if (!(w > 0)) continue;
    legs.push_back({at, DIRS[i], w});
    at = {at[0] + DIRS[i][0] * w, at[1] + DIRS[i][1] * w};
  }
  return legs;
}

// Point at arc length s; outside the path it runs on along the end sides.
std::array<double, 2> sectionAt(const std::vector<Leg>& legs, double s) {
  if (legs.empty()) return {s, 0};
  size_t i = 0;
  while (s > legs[i].len && i + 1 < legs.size()) s -= legs[i++].len;
  const Leg& l = legs[i];
  // Past the last leg s is not clamped, so the point runs on along that leg; a negative s runs
  // backward along the first.
  return {l.from[0] + l.dir[0] * s, l.from[1] + l.dir[1] * s};
}

}  // namespace

Mesh barrelMesh(const K::BoxSheet& bx, double lapW, double lapL, double tau) {
  Mesh mesh;
  const auto legs = sectionLegs(bx.sides);
  double perimeter = 0;
  for (const Leg& l : legs) perimeter += l.len;
  const double X = bx.X, Y = bx.Y;
  auto point = [&](double x, double y) {
    const auto [px, py] = sectionAt(legs, x - lapW);
    // Flat, the sheet is centred on x and set back a quarter perimeter; x = lapW maps to the
    // section origin, so the start lap lies before it.
    return lerp3({x - X / 2, -perimeter / 4, y}, {px, py, y}, tau);
  };
  std::vector<double> cuts(bx.xs);
  for (int k = 0; k <= STEPS; ++k) cuts.push_back(X * k / STEPS);
  std::sort(cuts.begin(), cuts.end());
  for (size_t k = 0; k + 1 < cuts.size(); ++k) {
    const double a = cuts[k], b = cuts[k + 1];
    // A station shared by xs and the even grid, e.g. 4 on a 100-wide sheet, would make a
    // zero-width strip, so it is skipped.
    if (!(b - a > 1e-9)) continue;
    const double mid = (a + b) / 2;
    const double opacity = mid < lapW || mid > X - lapL ? LAP_K : 1;
    mesh.opt.polys.push_back({{point(a, 0), point(b, 0), point(b, Y), point(a, Y)}, opacity});
  }
  Edge3 outline{{}, true};
  for (const K::Pt& p : bx.outline) outline.p.push_back(point(p[0], p[1]));
  mesh.opt.edges.push_back(std::move(outline));
  return mesh;
}

}  // namespace sm::drawing
