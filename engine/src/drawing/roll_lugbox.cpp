/*
 * Builds the shaded mesh of an ear box around a pipe. It makes four cross-section rows along the
 * pipe axis, two end cap faces and marked lines, all placed by onSection from section-plane
 * coordinates and an axial distance. Each row holds the arc points first and then the box corners,
 * so a row index j tells the arc part from the box part.
 */
#include <algorithm>
#include <cmath>

#include "sheetmetal/drawing/solid.hpp"

namespace sm::drawing {
namespace {

namespace K = sm::kernel;

constexpr int ARC_POINTS = 29;
constexpr int CAP_STEPS = 20;

}  // namespace

Mesh earMesh(const K::EarBoxModel& m) {
  Mesh mesh;
  const double wx = m.W1[0], wy = m.W1[1];
  const double from = std::atan2(wy, wx), span = M_PI + 2 * from;
  auto section = [&](double d) {
    std::vector<P3> row;
    for (int k = 0; k < ARC_POINTS; ++k) {
      // Sweeping π + 2·from downward ends at -π - from, the angle mirrored across the y axis: with
      // from = 0.3 the arc runs from 0.3 down to about -3.44, passing under the pipe.
      const double a = from - span * k / (ARC_POINTS - 1);
      row.push_back(onSection(m.r * std::cos(a), m.r * std::sin(a), d));
    }
    row.push_back(onSection(-m.ht, m.yTop, d));
    row.push_back(onSection(m.ht, m.yTop, d));
    row.push_back(onSection(wx, wy, d));
    return row;
  };
  // Taking the max keeps the socket rows from falling inside the band rows.
  const double band = m.belt.l / 2, sock = std::max(m.sock.w / 2, band), box = m.belt.box / 2;
  mesh.rows = {section(-sock), section(-band), section(band), section(sock)};
  // The socket reaches past the band only round the pipe.
  mesh.opt.skip = [](size_t i, size_t j) { return i != 1 && j >= ARC_POINTS - 1; };
  mesh.opt.outlineRows = std::vector<size_t>{1, 2};
  mesh.opt.noBoundary = true;
  const K::Polyline face = K::earCapFace(m, CAP_STEPS);
  for (double d : {-box, box}) {
    std::vector<P3> cap;
    for (const K::Pt& p : face) cap.push_back(onSection(p[0], p[1], d));
    mesh.opt.faces.push_back(std::move(cap));
  }
  for (size_t i : {size_t{0}, size_t{3}})
    mesh.opt.lines.emplace_back(mesh.rows[i].begin(), mesh.rows[i].begin() + ARC_POINTS);
  for (double x : {-wx, wx}) mesh.opt.lines.push_back({onSection(x, wy, -sock), onSection(x, wy, sock)});
  return mesh;
}

}  // namespace sm::drawing
