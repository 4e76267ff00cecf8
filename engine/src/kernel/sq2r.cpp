// Square-to-round transitions: hand-layout true lengths, the development
// in pieces with the rolled-view maps, and the grid layout of the pieces.
#include "sheetmetal/kernel/sq2r.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "kernel/sq2r_hull.hpp"
#include "kernel/sq2r_outline.hpp"

namespace sm::kernel {
namespace {

// calcSq2r puts a line with phi below this into long_ and a line at or above it into wide, so a
// line at exactly 45 degrees goes to wide only.
constexpr double LONG_SIDE_LIMIT_DEG = 45;  // lines below this angle face the long side
constexpr double GAP_FACTOR = 0.08;         // gap between grid cells, of the larger cell side
constexpr double ROW_GAP_FACTOR = 1.8;      // rows sit this many gaps apart

// True length from the circle point at angle phi, offset d along x, to the edge at y = W/2, rising
// H. At phi = 0 it is the hypotenuse of d, W/2 - r and H.
double eccentricLine(const Sq2rOffInput& in, double r, double d, double phi) {
  const double x = d - r * sind(phi), y = in.W / 2 - r * cosd(phi);
  return std::sqrt(x * x + y * y + in.H * in.H);
}

using TriangleMaps = std::vector<std::vector<AffineMap>>;

// One map per triangle, in piece.tl order, built from that triangle's three flat points and its
// three hull points. The shared_ptr lets the map3 closure be copied with the development without
// copying the maps.
std::shared_ptr<const TriangleMaps> triangleMaps(const SqDevelopment& dev) {
  auto maps = std::make_shared<TriangleMaps>();
  for (const auto& piece : dev.pieces) {
    std::vector<AffineMap> list;
    for (const auto& t : piece.tl)
      list.push_back(affMap(piece.fp.at(t[0]), piece.fp.at(t[1]), piece.fp.at(t[2]), dev.V[t[0]].p,
                            dev.V[t[1]].p, dev.V[t[2]].p));
    maps->push_back(std::move(list));
  }
  return maps;
}

}  // namespace

// Lines cover a quarter of the circle, j = 0 to n/4 at 360/n steps. n = 12 gives phi 0, 30, 60,
// 90; n = 10 truncates to j = 0..2 and stops at 72.
Sq2rModel calcSq2r(const Sq2rInput& in) {
  Sq2rModel m;
  m.r = in.C / (2 * PI);
  m.pitch = in.C / in.n;
  for (int j = 0; j <= in.n / 4; ++j) {
    const double phi = 360.0 / in.n * j;
    Sq2rLine line{phi, in.L / 2 - m.r * sind(phi), in.W / 2 - m.r * cosd(phi), 0};
    line.len = std::sqrt(line.dx * line.dx + line.dy * line.dy + in.H * in.H);
    m.pts.push_back(line);
  }
  for (const auto& line : m.pts)
    if (line.phi < LONG_SIDE_LIMIT_DEG) m.long_.push_back(line);
  // wide is filled in reverse, from 90 degrees down. With n = 12, long_ holds 0 and 30 and wide
  // holds 90 and 60.
  for (auto it = m.pts.rbegin(); it != m.pts.rend(); ++it)
    if (it->phi >= LONG_SIDE_LIMIT_DEG) m.wide.push_back(*it);
  m.hLong = std::sqrt((in.W / 2 - m.r) * (in.W / 2 - m.r) + in.H * in.H);
  m.hWide = std::sqrt((in.L / 2 - m.r) * (in.L / 2 - m.r) + in.H * in.H);
  return m;
}

Sq2rOffModel calcSq2rOff(const Sq2rOffInput& in) {
  constexpr int PARTS = 36;
  Sq2rOffModel m;
  m.r = in.C / (2 * PI);
  m.a = m.r + in.e;
  m.b = in.L - m.a;
  // Five lines per set, 10 degrees apart: 0 up to 40 and 90 down to 50, for the near side at a and
  // the far side at b = L - a.
  for (int k = 0; k < 5; ++k) {
    m.nearLong[k] = eccentricLine(in, m.r, m.a, 10.0 * k);
    m.nearWide[k] = eccentricLine(in, m.r, m.a, 90 - 10.0 * k);
    m.farLong[k] = eccentricLine(in, m.r, m.b, 10.0 * k);
    m.farWide[k] = eccentricLine(in, m.r, m.b, 90 - 10.0 * k);
  }
  const double half = (in.W - 2 * m.r) / 2;
  m.triLong = std::sqrt(half * half + in.H * in.H);
  m.triNear = std::sqrt(in.e * in.e + in.H * in.H);
  m.triFar = std::sqrt((m.b - m.r) * (m.b - m.r) + in.H * in.H);
  // The circumference is split into 36 parts, so each pitch spans 10 degrees, matching the line
  // steps.
  m.pitch = in.C / PARTS;
  return m;
}

// Order matters. Each group is unfolded before buildOutline reads its flat points, buildOutline
// records corner notches under the group index, and the triangle maps are built only once every
// piece exists.
SqDevelopment sqPieces(const SqPiecesInput& in) {
  const sq2r::Hull hull = sq2r::buildHull(in);
  const auto groups = sq2r::groupPieces(hull, in.parts);
  SqDevelopment dev;
  dev.V = hull.V;
  dev.parts = in.parts;
  dev.sqBox = {in.x0, in.x1, in.W};
  for (std::size_t gi = 0; gi < groups.size(); ++gi) {
    SqPiece piece;
    sq2r::unfoldPiece(hull, in, groups, gi, piece);
    sq2r::buildOutline(hull, in, static_cast<int>(gi), piece, dev.cornerNotch);
    dev.pieces.push_back(std::move(piece));
  }
  auto maps = triangleMaps(dev);
  dev.map3 = [maps](int piece, int ti, Pt p) { return (*maps)[piece][ti](p); };
  // The closure holds its own copy of the vertices rather than referring to dev.V.
  auto points = std::make_shared<std::vector<SqVertex>>(dev.V);
  dev.P3 = [points](int v) { return (*points)[v].p; };
  return dev;
}

SqFlatGeometry sqPieceFlatGeometry(const SqDevelopment& dev) {
  SqFlatGeometry g;
  for (const auto& piece : dev.pieces) {
    g.mw = std::max(g.mw, piece.box.w);
    g.mh = std::max(g.mh, piece.box.h);
  }
  // Every cell is as large as the largest piece box. With more than two pieces there are count / 2
  // columns, so 4 pieces give 2 by 2 and 5 pieces give 2 columns and 3 rows.
  g.g = GAP_FACTOR * std::max(g.mw, g.mh);
  const int count = static_cast<int>(dev.pieces.size());
  g.cols = count <= 2 ? std::max(1, count) : count / 2;
  for (int i = 0; i < count; ++i) {
    const auto& piece = dev.pieces[i];
    const int row = i / g.cols, col = i % g.cols;
    // x centres the piece in its cell: mw = 100, g = 8, column 1, box x0 = -20, w = 80 gives 108 +
    // 20 + 10 = 138. y puts the box top at the row top, and rows step down by mh + 1.8 g.
    const Pt off{col * (g.mw + g.g) - piece.box.x0 + (g.mw - piece.box.w) / 2,
                 -row * (g.mh + ROW_GAP_FACTOR * g.g) - piece.box.y1};
    g.off.push_back(off);
    DrawingRecord rec{"cut", true, {}, std::nullopt, std::nullopt};
    // Because y is flipped here, later rows, laid at more negative y, come out at larger y in the
    // cut record.
    for (const auto& o : piece.outline) rec.p.push_back({o.p[0] + off[0], -(o.p[1] + off[1])});
    g.cutGeo.push_back(std::move(rec));
  }
  return g;
}

}  // namespace sm::kernel
