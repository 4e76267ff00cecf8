// Square-to-round: the pieces laid out on their grid, and the plan view with
// its numbered corner-to-circle lines.
#include <algorithm>
#include <cmath>

#include "fig_common.hpp"

namespace sm::drawing::fig {
namespace {

namespace K = sm::kernel;

constexpr double ROW_GAP = 1.8;  // rows of pieces sit this many gaps apart
// PLAN_CIRCLE_STEPS sets the number of chords in the plan view circle.
constexpr int PLAN_CIRCLE_STEPS = 72;

// A run is a chain of consecutive square-edge vertices on one side of the square. len is the sum
// of their segment lengths in the flat pattern.
struct Run {
  std::vector<int> ids;  // vertex ids along the square edge
  bool longSide = false;
  double len = 0;
};

// Which side of the square a vertex lies on: 1 long (|y| = W/2), 2 near
// short (x0), 3 far short (x1), 0 none; corners lie on two.
bool onSide(const K::Pt3& p, int side, const K::SqBox& b, double tol) {
  // Side 1 needs y > 0 and side -1 needs y < 0, so the two long sides are told apart. Any side
  // value other than 1, -1 or 2 falls through to the x1 test.
  if (side == 1) return std::fabs(std::fabs(p[1]) - b.W / 2) <= tol && p[1] > 0;
  if (side == -1) return std::fabs(std::fabs(p[1]) - b.W / 2) <= tol && p[1] < 0;
  if (side == 2) return std::fabs(p[0] - b.x0) <= tol;
  return std::fabs(p[0] - b.x1) <= tol;
}

int commonSide(const K::Pt3& a, const K::Pt3& b, const K::SqBox& box, double tol) {
  // Sides are tried in the order 1, -1, 2, 3, and the first side both points share is returned. A
  // segment with no shared side gives 0.
  for (int side : {1, -1, 2, 3})
    if (onSide(a, side, box, tol) && onSide(b, side, box, tol)) return side;
  return 0;
}

// Consecutive square-edge segments on one side of the square join into a run.
std::vector<Run> netRuns(const K::SqDevelopment& dev, const K::SqPiece& piece) {
  const K::SqBox& b = dev.sqBox;
  // The tolerance scales with the square's size and never drops below 1e-6.
  const double tol = 1e-6 * std::max({1.0, b.x1 - b.x0, b.W});
  std::vector<Run> runs;
  int current = 0;
  for (size_t i = 1; i < piece.sq.size(); ++i) {
    const int u = piece.sq[i - 1], v = piece.sq[i];
    const int side = commonSide(dev.V[u].p, dev.V[v].p, b, tol);
    // A segment that is not on a side breaks the chain. The next segment on any side then starts a
    // new run, even if it is the same side as before.
    if (side == 0) {
      current = 0;
      continue;
    }
    // Lengths are measured between the flat positions. fp.at throws std::out_of_range if an id has
    // no flat point.
    const K::Pt fu = piece.fp.at(u), fv = piece.fp.at(v);
    const double len = std::hypot(fv[0] - fu[0], fv[1] - fu[1]);
    if (side == current && !runs.empty()) {
      runs.back().ids.push_back(v);
      runs.back().len += len;
    } else {
      // A new run starts with both end ids. It is marked long when it lies on either long side.
      runs.push_back({{u, v}, side == 1 || side == -1, len});
    }
    current = side;
  }
  return runs;
}

}  // namespace

std::string sqPieces(const K::SqDevelopment& dev, const SqPiecesOpt& o,
                     const std::optional<K::SqFlatGeometry>& given, const Fmt& f) {
  const K::SqFlatGeometry flat = given ? *given : K::sqPieceFlatGeometry(dev);
  const int nPieces = static_cast<int>(dev.pieces.size());
  // This is ceiling division. For example, 5 pieces in 2 columns need 3 rows.
  const int rows = (nPieces + flat.cols - 1) / flat.cols;
  const double sp = std::max(flat.cols * (flat.mw + flat.g), rows * (flat.mh + ROW_GAP * flat.g)),
               tk = sp / 60;
  const Styles S = STY(sp);
  const Style R = REF(sp);
  Dwg d;
  for (int i = 0; i < nPieces; ++i) {
    const K::SqPiece& pc = dev.pieces[i];
    const K::Pt off = flat.off[i];
    // Each piece is moved by its layout offset and then flipped in y.
    auto at = [&](const K::Pt& p) { return Pt{p[0] + off[0], -(p[1] + off[1])}; };
    auto vertex = [&](int id) { return at(pc.fp.at(id)); };
    const std::string label = nPieces > 1 ? "第 " + count(i + 1) + " 片" : "整件";
    const std::vector<Pt>& outline = flat.cutGeo[i].p;
    d.poly(outline, S.net, true);
    const std::vector<Run> runs = netRuns(dev, pc);
    Rows rowsOf{{"片宽", f(pc.box.w)},
                {"片高", f(pc.box.h)},
                {"方口加口", f(o.aSq)},
                {"圆口加口", f(o.aRd)},
                {"环缝搭接", f(o.lap)}};
    if (!runs.empty()) {
      std::string joined;
      for (const Run& r : runs) joined += (joined.empty() ? "" : " + ") + f(r.len);
      rowsOf.push_back({"方口边净长（按段）", joined});
    }
    std::vector<Pt> ring = outline;
    ring.push_back(outline.front());
    d.hot(segsOf(ring), label + " · 下料外轮廓", rowsOf);
    const std::string seamTitle = "接缝（两边各搭 " + f(o.lap) + "）";
    // The two seam lines of a piece join its first square vertex to its first circle vertex, and
    // its last square vertex to its last circle vertex.
    for (const auto& [s, c] :
         {std::pair{pc.sq.front(), pc.ci.front()}, std::pair{pc.sq.back(), pc.ci.back()}}) {
      const Pt a = vertex(s), b = vertex(c);
      d.line(a[0], a[1], b[0], b[1], R);
      d.hot({{a[0], a[1], b[0], b[1]}}, seamTitle);
    }
    // The bend lines are drawn only in the marked-line mode. These are the square and circle net
    // edges and the division lines. The notch mode leaves them out, and a missing name callback
    // gives an empty title.
    if (!o.notch) {
      std::vector<Pt> sq, ci;
      for (int id : pc.sq) sq.push_back(vertex(id));
      for (int id : pc.ci) ci.push_back(vertex(id));
      d.poly(sq, S.bend);
      d.poly(ci, S.bend);
      for (const K::SqLine& l : pc.lines) {
        const Pt a = at(l.a), b = at(l.b);
        d.line(a[0], a[1], b[0], b[1], S.bend);
        d.hot({{a[0], a[1], b[0], b[1]}}, o.name ? o.name(l.q, l.phi) : "", {{"实长", f(l.len)}});
      }
    }
    for (const K::SqCornerNotch& c : dev.cornerNotch) {
      // Each notch is shown only on its own piece, and notches flagged as overlapping are skipped.
      if (c.piece != i || c.overlap) continue;
      d.hot({}, "方角豁口（长宽成 90°）", {{"豁口角度（度）", dec(c.deg, 1)}, {"深 = 方口加口", f(o.aSq)}},
            {at(c.at)});
    }
    const Pt lo = at({pc.box.x0, pc.box.y1}),
             hi = at({pc.box.x1, pc.box.y0});  // display top-left, bottom-right
    TxtOpt name = txo(0.72, ACCENT_INK);
    name.w = 700;
    d.txt((lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, label, name);

    // The centroid is the plain average of the piece's flat vertices, mapped into drawing
    // coordinates. It decides which side of each edge is outside.
    Pt centroid{0, 0};
    for (const auto& [id, p] : pc.fp) centroid = {centroid[0] + p[0], centroid[1] + p[1]};
    if (!pc.fp.empty()) centroid = at({centroid[0] / pc.fp.size(), centroid[1] / pc.fp.size()});
    bool anyLong = false;
    for (const Run& r : runs) anyLong = anyLong || r.longSide;
    for (const Run& r : runs) {
      // If any run lies on a long side, only long-side runs get a net-length dimension. Otherwise,
      // every run does.
      if (anyLong && !r.longSide) continue;
      const Pt a = vertex(r.ids.front()), b = vertex(r.ids.back());
      // L is floored at a tiny positive value, so a zero-length run does not divide by zero.
      const double dx = b[0] - a[0], dy = b[1] - a[1], L = std::max(std::hypot(dx, dy), 1e-300);
      const Pt mid{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2};
      // out is the left normal (-dy, dx)/L dotted with the vector from centroid to midpoint. It is
      // positive when that normal points away from the piece's centre, and s then puts the label
      // outside.
      const double out = (-dy / L) * (mid[0] - centroid[0]) + (dx / L) * (mid[1] - centroid[1]);
      const double s = out > 0 ? 1 : -1;  // +1 when the line's normal points out of the piece
      DimOpt dm = dmo(-1.3 * s, std::nullopt, true, -0.9 * s);
      dm.s2 = 0.8;
      d.dim(a[0], a[1], b[0], b[1], "净长 " + f(r.len), dm);
    }
    // The piece width and height dimensions are drawn only on the first piece.
    if (i == 0) {
      d.dim(lo[0], lo[1] - 2.4 * tk, hi[0], lo[1] - 2.4 * tk, "片宽 " + f(pc.box.w), dmo(-1.3, 1));
      d.dim(lo[0] - 2.4 * tk, hi[1], lo[0] - 2.4 * tk, lo[1], "片高 " + f(pc.box.h), dmo(-1.3, 2, true));
    }
  }
  if (nPieces > 0) {
    const K::SqPiece& first = dev.pieces[0];
    const double left = first.box.x0 + flat.off[0][0];
    // The footnote y is past the last row: rows × (piece height + row gap), minus the trailing
    // gap, plus 3 tk.
    const double y = rows * (flat.mh + ROW_GAP * flat.g) - ROW_GAP * flat.g + 3 * tk;
    const std::string how =
        o.notch ? "豁口图：分份线端头切 " + f(o.md) + " 深 " + dec(o.ma, 0) + "° 豁口，等离子直接切"
                : "分线图：画分份线、方口 / 圆口净线，手工下料";
    d.txt(left, y, how + "　共 " + count(nPieces) + " 片", txo(0.6, INK2, "start"));
  }
  return d.out(PAD);
}

std::string sq2r(const PlanFig& p, const Fmt& f) {
  const double sp = std::max(p.x1 - p.x0, p.W), tk = sp / 60;
  const Styles S = STY(sp);
  Dwg d;
  d.poly({{p.x0, -p.W / 2}, {p.x1, -p.W / 2}, {p.x1, p.W / 2}, {p.x0, p.W / 2}}, S.net, true);
  std::vector<Pt> circle;
  for (int i = 0; i <= PLAN_CIRCLE_STEPS; ++i) {
    const double a = 2 * K::PI * i / PLAN_CIRCLE_STEPS;
    // The circle is centred at (cx, 0) on the square's centre line.
    circle.push_back({p.cx + p.r * std::cos(a), p.r * std::sin(a)});
  }
  d.poly(circle, {"fill=\"var(--panel)\" stroke=\"var(--fig)\" stroke-width=\"" + n3(sp / 140) + "\"", "cut"},
         true);
  d.line(p.x0, 0, p.x1, 0, S.axis);
  d.line(p.cx, -p.W / 2, p.cx, p.W / 2, S.axis);
  for (size_t i = 0; i < p.lines.size(); ++i) {
    const sm::drawing::PlanLine& l = p.lines[i];
    // Each line is drawn as a seam, and its mirror across the x axis is drawn as a thin line. Only
    // the original gets a hover zone and a number.
    d.line(l.cx, l.cy, l.px, l.py, S.seam);
    d.line(l.cx, -l.cy, l.px, -l.py, S.thin);
    d.hot({{l.cx, l.cy, l.px, l.py}}, l.name,
          {{"实长", f(l.len)}, {"平面投影", f(std::hypot(l.cx - l.px, l.cy - l.py))}});
    // The number sits 62% of the way from the (px, py) end toward the (cx, cy) end.
    d.txt(l.px + 0.62 * (l.cx - l.px), l.py + 0.62 * (l.cy - l.py), count(static_cast<int>(i) + 1),
          txo(0.5, MARK));
  }
  d.dim(p.x0, p.W / 2 + 2.4 * tk, p.x1, p.W / 2 + 2.4 * tk, "长 " + f(p.x1 - p.x0), dmo(1.3, 1));
  d.dim(p.x1 + 2.4 * tk, p.W / 2, p.x1 + 2.4 * tk, -p.W / 2, "宽 " + f(p.W), dmo(-1.3, 2, true));
  d.txt(p.cx, -p.r - tk, "圆周长 " + f(2 * K::PI * p.r), txo(0.62, ACCENT));
  // The padding here is the literal 0.06, not PAD.
  return d.out(0.06);
}

}  // namespace sm::drawing::fig
