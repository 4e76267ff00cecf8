/*
 * Draws the gores of a formed head: nodeAt interpolates the gore model's table of radius, height
 * and half width along the meridian, and goreFaces turns each pair of nodes into strips that morph
 * by tau from a flat gore to its place round the head; goreSolid passes those faces to solid.
 */
#include <algorithm>
#include <cmath>

#include "sheetmetal/drawing/solid.hpp"

namespace sm::drawing {
namespace {

constexpr int STRIPS = 6;

struct GoreNode {
  double x, X, Y, w;  // length from the pole, meridian radius and height, half width
};

GoreNode nodeAt(const sm::kernel::GoreModel& g, double x) {
  const auto& s = g.fromS;
  if (x > g.total) return {x, g.R, -(x - g.total), g.w.back()};  // the big end runs on as a cylinder
  size_t m = 0;
  while (m + 2 < s.size() && s[m + 1] < x) ++m;
  const double span = s[m + 1] - s[m], t = span > 0 ? (x - s[m]) / span : 0;
  auto mix = [t](double a, double b) { return a + (b - a) * t; };
  return {x, mix(g.pts[m].x, g.pts[m + 1].x), mix(g.pts[m].y, g.pts[m + 1].y), mix(g.w[m], g.w[m + 1])};
}

std::vector<double> nodeLengths(const sm::kernel::GoreModel& g, const sm::kernel::HeadCut* page) {
  if (!page) return g.fromS;
  std::vector<double> xs;
  // With a cut the gore starts there and keeps only table lengths beyond it; ext > 0 adds a
  // straight run past the big end.
  const double cut = page->cut.value_or(0);
  if (page->cut) xs.push_back(cut);
  for (double s : g.fromS)
    if (s > cut + 1e-9) xs.push_back(s);
  if (page->ext > 0) xs.push_back(g.total + page->ext);
  return xs;
}

}  // namespace

std::vector<PolyFace> goreFaces(const sm::kernel::GoreModel& g, const sm::kernel::HeadCut* page, double tau,
                                int gores) {
  std::vector<PolyFace> faces;
  if (gores < 1 || g.fromS.size() < 2 || g.pts.size() != g.fromS.size() || g.w.size() != g.fromS.size())
    return faces;
  std::vector<GoreNode> nodes;
  for (double x : nodeLengths(g, page)) nodes.push_back(nodeAt(g, x));
  const int drawn = std::min(gores, MAX_DRAWN_GORES);
  for (int k = 0; k < drawn; ++k) {
    // Spreads the drawn gores evenly round the head: drawing 4 of 12 picks indices 0, 3, 6 and 9.
    const long index = static_cast<long>(k) * gores / drawn;
    const double a = 2 * M_PI * static_cast<double>(index) / gores, ca = std::cos(a), sa = std::sin(a);
    auto at = [&](const GoreNode& n, int strip) {
      const double v = -1 + 2.0 * strip / STRIPS;
      // gam is the half width as an angle on the meridian radius, 0 near the axis; v from -1 to 1
      // spans the gore in 6 strips.
      const double gam = n.X <= 1e-6 ? 0 : n.w / n.X;
      const double fx = n.X * std::sin(v * gam), fy = n.X * std::cos(v * gam);
      const P3 formed{fx * ca - fy * sa, fx * sa + fy * ca, n.Y};
      return lerp3({0, v * n.w, g.total / 2 - n.x}, formed, tau);
    };
    for (size_t i = 0; i + 1 < nodes.size(); ++i)
      for (int s = 0; s < STRIPS; ++s)
        faces.push_back(
            {{at(nodes[i], s), at(nodes[i], s + 1), at(nodes[i + 1], s + 1), at(nodes[i + 1], s)}, 1});
  }
  return faces;
}

std::string goreSolid(const sm::kernel::GoreModel& g, const sm::kernel::HeadCut* page, double tau, int gores,
                      const View& v) {
  SolidOpt o;
  o.polys = goreFaces(g, page, tau, gores);
  return solid({}, o, v);
}

}  // namespace sm::drawing
