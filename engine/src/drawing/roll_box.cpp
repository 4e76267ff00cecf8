/*
 * Builds a rolled box with end plates, blending each flat point toward its formed place by tau.
 * With a positive part division count it draws that many equal sectors, each a band and two
 * annular plate pieces. Otherwise a Section gives half the cross-section, round or flat-topped,
 * from which addHalfBands draws two mirrored band halves and addEndPlates the two plates, with
 * laps and folds. Pieces lie flat a gap apart.
 */
#include <algorithm>
#include <cmath>

#include "sheetmetal/drawing/solid.hpp"

namespace sm::drawing {
namespace {

constexpr double LAP_K = 0.74, PLATE_K = 0.92, PLATE_LAP_K = 0.66, FOLD_K = 0.7;
constexpr int ROUND_STATIONS = 24, CURVE_STATIONS = 16, SECTOR_STEPS = 64, PLATE_LAP_POINTS = 7;

using Pt2 = std::array<double, 2>;

PolyFace quad(const P3& a, const P3& b, const P3& c, const P3& d, double k) { return {{a, b, c, d}, k}; }

// The stations with a lap strip before the first and after `end`, when there is a lap.
std::vector<double> withLaps(std::vector<double> stations, double end, double lap) {
  // A zero or negative lap leaves the stations unchanged.
  if (lap > 0) {
    stations.insert(stations.begin(), -lap);
    stations.push_back(end + lap);
  }
  return stations;
}

// Lap strips are shaded apart from the band they lap.
double lapShade(double mid, double end) { return mid < 0 || mid > end ? LAP_K : 1; }

// ---- flange box cut in sectors ------------------------------------------------------------

void addSector(Mesh& mesh, const ValveBoxOpt& o, int q, int n, double gap, double tau) {
  // Each of the n sectors spans angle A with arc length net = R·A; sector q lies flat at x0 = q·(X
  // + gap), e.g. n = 4, X = 30, gap = 2.5 puts sector 2 at 65.
  const double A = 2 * M_PI / n, net = o.R * A, x0 = q * (o.X + gap), mid = q * A + A / 2;
  // At least 8 cells per sector: n = 4 gives ceil(64/4) = 16, while n = 16 gives 4, raised to 8.
  const int steps = std::max(8, static_cast<int>(std::ceil(static_cast<double>(SECTOR_STEPS) / n)));
  const double d0 = -o.L / 2 - o.sk, d1 = o.L / 2 + o.sk;
  auto band = [&](double u, double d) {
    const double phi = q * A + u / o.R;
    // Flat, u runs from the end of the start lap; formed, u is arc length from the sector's start
    // angle, so the negative u of that lap wraps back before it.
    return lerp3({x0 + o.lap + u, d, 0}, onSection(o.R * std::sin(phi), o.R * std::cos(phi), d), tau);
  };
  std::vector<double> plain;
  for (int k = 0; k <= steps; ++k) plain.push_back(net * k / steps);
  const std::vector<double> us = withLaps(plain, net, o.lap);
  for (size_t k = 0; k + 1 < us.size(); ++k)
    mesh.opt.polys.push_back(quad(band(us[k], d0), band(us[k + 1], d0), band(us[k + 1], d1), band(us[k], d1),
                                  lapShade((us[k] + us[k + 1]) / 2, net)));
  for (double u : {0.0, net}) mesh.opt.lines.push_back({band(u, d0), band(u, d1)});

  for (int end : {-1, 1}) {
    // Each plate piece lies flat beyond the band, centred under the sector; rel turns the arc so
    // its middle faces the band, with the outer arc's middle at L/2 + gap.
    const double depth = end * o.L / 2, cy = end * (o.L / 2 + o.R + gap), cx = x0 + o.lap + net / 2;
    auto ring = [&](double rho, int k) {
      const double phi = q * A + A * k / steps, rel = phi - mid;
      return lerp3({cx + rho * std::sin(rel), cy - end * rho * std::cos(rel), 0},
                   onSection(rho * std::sin(phi), rho * std::cos(phi), depth), tau);
    };
    Line3 outer, inner;
    for (int k = 0; k <= steps; ++k) outer.push_back(ring(o.R, k)), inner.push_back(ring(o.innerR, k));
    for (int k = 0; k < steps; ++k)
      mesh.opt.polys.push_back(quad(outer[k], outer[k + 1], inner[k + 1], inner[k], PLATE_K));
    mesh.opt.lines.push_back({inner.front(), outer.front()});
    mesh.opt.lines.push_back({inner.back(), outer.back()});
    mesh.opt.edges.push_back({std::move(outer), false});
    mesh.opt.edges.push_back({std::move(inner), false});
  }
}

// ---- boxes in two halves ----------------------------------------------------------------------

struct Section {
  const ValveBoxOpt& o;
  bool valve;
  double wall, turn, half;

  // With a top value the half section is a flat top R wide, a straight side of height wall = top -
  // yc, then a quarter circle; e.g. R = 10, yc = 0, top = 5 gives turn = 15 and half = 15 + 5π ≈
  // 30.7. Without it half is πR.
  explicit Section(const ValveBoxOpt& box) : o(box), valve(box.top.has_value()) {
    wall = valve ? *o.top - o.yc : 0;
    turn = o.R + wall;
    half = valve ? turn + M_PI * o.R / 2 : M_PI * o.R;
  }

  // One half, from the seam on top (s = 0) round to the bottom (s = half).
  Pt2 halfAt(double s) const {
    if (!valve) return {o.R * std::sin(s / o.R), o.yc + o.R * std::cos(s / o.R)};
    if (s <= o.R) return {s, *o.top};
    if (s <= turn) return {o.R, *o.top - (s - o.R)};
    const double b = (s - turn) / o.R;
    return {o.R * std::cos(b), o.yc - o.R * std::sin(b)};
  }

  // Round the whole section; the second half mirrors the first.
  Pt2 at(double s) const {
    // m is s wrapped into [0, 2·half), so s = -2 in the start lap lands at 2·half - 2 and is drawn
    // as halfAt(2) mirrored across x = 0.
    const double full = 2 * half, m = std::fmod(std::fmod(s, full) + full, full);
    if (m <= half) return halfAt(m);
    const Pt2 p = halfAt(full - m);
    return {-p[0], p[1]};
  }

  std::vector<double> stations() const {
    std::vector<double> s;
    if (!valve) {
      for (int k = 0; k <= ROUND_STATIONS; ++k) s.push_back(half * k / ROUND_STATIONS);
      return s;
    }
    // The flat top and straight side are single quads, so only their ends are stations; the arc
    // from turn to half gets 17 evenly spaced ones.
    s = {0, o.R};
    for (int k = 0; k <= CURVE_STATIONS; ++k) s.push_back(turn + (half - turn) * k / CURVE_STATIONS);
    return s;
  }

  double top() const { return valve ? *o.top : o.yc + o.R; }
  double bottom() const { return o.yc - o.R; }
};

void addHalfBands(Mesh& mesh, const Section& sec, double gap, double tau) {
  const ValveBoxOpt& o = sec.o;
  const std::vector<double> ss = withLaps(sec.stations(), sec.half, o.lap);
  // Three depth spans, a margin sk on each side and the body between; with sk = 0 the margin spans
  // have no width and are skipped below.
  const double ds[4] = {-o.L / 2 - o.sk, -o.L / 2, o.L / 2, o.L / 2 + o.sk};
  for (int side : {-1, 1}) {
    auto point = [&](double s, double d) {
      const Pt2 p = sec.at(s);
      // The halves lie flat on either side of x = 0, each starting gap from it at s = -lap; side
      // also mirrors the formed half.
      return lerp3({side * (s + o.lap + gap), d, 0}, onSection(side * p[0], p[1], d), tau);
    };
    for (size_t k = 0; k + 1 < ss.size(); ++k) {
      const double m = (ss[k] + ss[k + 1]) / 2;
      for (int span = 0; span < 3; ++span) {
        if (!(ds[span + 1] > ds[span])) continue;
        mesh.opt.polys.push_back(quad(point(ss[k], ds[span]), point(ss[k + 1], ds[span]),
                                      point(ss[k + 1], ds[span + 1]), point(ss[k], ds[span + 1]),
                                      lapShade(m, sec.half)));
      }
    }
    for (double d : ds) {
      Line3 e;
      for (double s : ss) e.push_back(point(s, d));
      mesh.opt.edges.push_back({std::move(e), false});
    }
    for (double s : {-o.lap, 0.0, sec.half, sec.half + o.lap})
      mesh.opt.lines.push_back({point(s, ds[0]), point(s, ds[3])});
  }
}

// Outward unit normal at vertex i of a closed outline turning as `turn` says.
Pt2 vertexNormal(const std::vector<Pt2>& p, size_t i, double turn) {
  const Pt2& a = p[(i + p.size() - 1) % p.size()];
  const Pt2& b = p[(i + 1) % p.size()];
  const double tx = b[0] - a[0], ty = b[1] - a[1], l = std::hypot(tx, ty);
  if (!(l > 0)) return {0, 0};
  // With turn = 1 a tangent along +x gives the normal (0, -1); coincident neighbours give a zero
  // tangent and no offset.
  return {turn * ty / l, -turn * tx / l};
}

void addEndPlates(Mesh& mesh, const Section& sec, double gap, double tau) {
  const ValveBoxOpt& o = sec.o;
  const bool ring = !sec.valve && o.innerR > 0;
  std::vector<Pt2> outline;
  const auto st = sec.stations();
  for (double s : st) outline.push_back(sec.halfAt(s));
  // The mirrored half runs back from the second-to-last station to the second, skipping s = 0 and
  // s = half, which lie on x = 0 already; a round section gives 25 + 23 = 48 points.
  for (size_t k = st.size() - 1; k-- > 1;) {
    const Pt2 p = sec.halfAt(st[k]);
    outline.push_back({-p[0], p[1]});
  }
  const double turn = kernel::polyArea(outline) < 0 ? 1 : -1;  // outward side of a clockwise or counter-clockwise walk
  const double low = sec.bottom() - o.a;

  for (int end : {-1, 1}) {
    const double depth = end * o.L / 2;
    auto point = [&](const Pt2& p, double d) {
      // Flat, y is measured from low, the plate bottom less the fold width a, so the bottom fold's
      // outer edge lands gap beyond the band margin; end = -1 mirrors the plate below.
      return lerp3({p[0], end * (o.L / 2 + o.sk + gap + p[1] - low), 0}, onSection(p[0], p[1], d), tau);
    };
    auto inner = [&](const Pt2& p) {
      // Scales the outline toward (0, yc) by innerR/R to trace the hole.
      const double k = o.innerR / o.R;
      return Pt2{p[0] * k, o.yc + (p[1] - o.yc) * k};
    };
    if (ring) {
      Edge3 hole{{}, true};
      for (size_t i = 0; i < outline.size(); ++i) {
        const Pt2& a = outline[i];
        const Pt2& b = outline[(i + 1) % outline.size()];
        mesh.opt.polys.push_back(
            quad(point(a, depth), point(b, depth), point(inner(b), depth), point(inner(a), depth), PLATE_K));
        hole.p.push_back(point(inner(a), depth));
      }
      mesh.opt.edges.push_back(std::move(hole));
      mesh.opt.lines.push_back({point({0, sec.top()}, depth), point({0, o.yc + o.innerR}, depth)});
      mesh.opt.lines.push_back({point({0, o.yc - o.innerR}, depth), point({0, sec.bottom()}, depth)});
    } else {
      PolyFace plate{{}, PLATE_K};
      for (const Pt2& p : outline) plate.p.push_back(point(p, depth));
      mesh.opt.polys.push_back(std::move(plate));
      mesh.opt.lines.push_back({point({0, sec.top()}, depth), point({0, sec.bottom()}, depth)});
    }
    if (o.lap > 0 && !ring) {
      PolyFace lap{{}, PLATE_LAP_K};
      auto upper = [&](double x) {
        return sec.valve ? *o.top : o.yc + std::sqrt(std::max(0.0, o.R * o.R - x * x));
      };
      auto lower = [&](double x) { return o.yc - std::sqrt(std::max(0.0, o.R * o.R - x * x)); };
      for (int k = 0; k < PLATE_LAP_POINTS; ++k) {
        const double x = -o.lap + o.lap * k / (PLATE_LAP_POINTS - 1);
        lap.p.push_back(point({x, upper(x)}, depth));
      }
      for (int k = PLATE_LAP_POINTS; k-- > 0;) {
        const double x = -o.lap + o.lap * k / (PLATE_LAP_POINTS - 1);
        lap.p.push_back(point({x, lower(x)}, depth));
      }
      mesh.opt.polys.push_back(std::move(lap));
    }
    if (o.a > 0) {
      // The fold stands out from the end face; flat, it borders the plate.
      auto fold = [&](size_t i) {
        const Pt2& p = outline[i];
        const Pt2 n = vertexNormal(outline, i, turn);
        const Pt2 out{p[0] + n[0] * o.a, p[1] + n[1] * o.a};
        return lerp3({out[0], end * (o.L / 2 + o.sk + gap + out[1] - low), 0},
                     onSection(p[0], p[1], end * (o.L / 2 + o.a)), tau);
      };
      Edge3 rim{{}, true};
      for (size_t i = 0; i < outline.size(); ++i) {
        const size_t j = (i + 1) % outline.size();
        mesh.opt.polys.push_back(
            quad(point(outline[i], depth), point(outline[j], depth), fold(j), fold(i), FOLD_K));
        rim.p.push_back(fold(i));
      }
      mesh.opt.edges.push_back(std::move(rim));
    }
  }
}

}  // namespace

Mesh valveBoxMesh(const ValveBoxOpt& o, double tau) {
  Mesh mesh;
  if (!(o.R > 0)) return mesh;
  // Pieces lie a quarter radius apart, at least 1: R = 2 gives 1, R = 10 gives 2.5.
  const double gap = std::max(0.25 * o.R, 1.0);
  if (o.partDivisionCount && *o.partDivisionCount > 0) {
    for (int q = 0; q < *o.partDivisionCount; ++q) addSector(mesh, o, q, *o.partDivisionCount, gap, tau);
    return mesh;
  }
  const Section sec(o);
  addHalfBands(mesh, sec, gap, tau);
  addEndPlates(mesh, sec, gap, tau);
  return mesh;
}

}  // namespace sm::drawing
