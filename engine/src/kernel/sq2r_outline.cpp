// The cut outline of one square-to-round piece: net polygon and edges,
// allowances offset vertex by vertex (corner notches, mitres), allowance
// strips, V marker notches on the round edge and the division lines.
#include "kernel/sq2r_outline.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "sheetmetal/merge_sort.hpp"

namespace sm::kernel::sq2r {
namespace {

constexpr double TINY = 1e-9;      // turns, hits and merged points
constexpr double MITRE_LIMIT = 4;  // a mitre longer than this many allowances is cut off

using VertexPoints = std::vector<std::vector<SqOutlinePoint>>;

int owningTriangle(const SqPiece& piece, int a, int b) {
  for (std::size_t t = 0; t < piece.tl.size(); ++t) {
    const auto& tri = piece.tl[t];
    const bool hasA = std::find(tri.begin(), tri.end(), a) != tri.end();
    const bool hasB = std::find(tri.begin(), tri.end(), b) != tri.end();
    if (hasA && hasB) return static_cast<int>(t);
  }
  return 0;
}

void buildEdges(const SqPiecesInput& in, SqPiece& piece) {
  piece.ids = piece.sq;
  piece.ids.insert(piece.ids.end(), piece.ci.rbegin(), piece.ci.rend());
  for (int v : piece.ids) piece.net.push_back(piece.fp.at(v));
  piece.orient = polyArea(piece.net) > 0 ? 1 : -1;
  const int N = static_cast<int>(piece.ids.size());
  const int Ns = static_cast<int>(piece.sq.size());
  for (int i = 0; i < N; ++i) {
    SqEdge e;
    e.i = i;
    e.a = piece.net[i];
    e.b = piece.net[(i + 1) % N];
    e.d = P2::unit(P2::sub(e.b, e.a));
    e.n = piece.orient > 0 ? Pt{e.d[1], -e.d[0]} : Pt{-e.d[1], e.d[0]};
    if (i <= Ns - 2) {
      e.t = "s";
      e.off = in.aSq;
    } else if (i == Ns - 1 || i == N - 1) {
      e.t = "j";
      e.off = in.lap;
    } else {
      e.t = "r";
      e.off = in.aRd;
    }
    e.own = owningTriangle(piece, piece.ids[i], piece.ids[(i + 1) % N]);
    piece.E.push_back(e);
  }
}

double notchAngleDeg(Pt d1, Pt d2) { return std::atan2(std::fabs(P2::cross(d1, d2)), P2::dot(d1, d2)) / RAD; }

std::vector<SqOutlinePoint> offsetVertex(const Hull& h, int pieceIndex, const SqPiece& piece, int i,
                                         std::vector<SqCornerNotch>& notches) {
  const int N = static_cast<int>(piece.ids.size());
  const SqEdge& e1 = piece.E[(i - 1 + N) % N];
  const SqEdge& e2 = piece.E[i];
  const Pt p = piece.net[i];
  const Pt a1 = P2::add(p, P2::mul(e1.n, e1.off));
  const Pt a2 = P2::add(p, P2::mul(e2.n, e2.off));
  const double turn = P2::cross(e1.d, e2.d) * piece.orient;
  const SqVertex& v = h.V[piece.ids[i]];
  const bool allowance = e1.off > 0 || e2.off > 0;
  const bool corner = v.k == "Q" && (e1.t == "s" || e2.t == "s") && allowance;

  if (corner && turn > TINY) {
    // Each allowance ends square to its edge; the V lets the sides stand at 90 degrees.
    notches.push_back({pieceIndex, p, v.q, notchAngleDeg(e1.d, e2.d), false});
    return {{a1, e1.own}, {p, e1.own, true}, {a2, e2.own}};
  }
  if (corner) notches.push_back({pieceIndex, p, v.q, 0, true});

  std::optional<Pt> X = allowance ? lineHit(a1, e1.d, a2, e2.d) : std::optional<Pt>(p);
  if (X && P2::len(P2::sub(*X, p)) <= MITRE_LIMIT * std::max(e1.off, e2.off) + TINY)
    return {{*X, e1.own}, {*X, e2.own}};
  return {{a1, e1.own}, {a2, e2.own}};
}

Pt offsetStart(const SqEdge& e) { return P2::add(e.a, P2::mul(e.n, e.off)); }

// A join's mitre slides along the outgoing edge by (o2 cos t - o1) / sin t
// for a turn t: a narrow seam allowance beside a wide round one, where a
// round wider than its square meets the seam at a shallow turn, slides it
// past the next short circle step, and that step's allowance would run
// backwards over itself. Such an edge gives up its own allowance line and
// the lines of its nearest kept neighbours meet instead, until no edge's
// allowance runs backwards. Corner notches keep their points.
void dropReversedEdges(const SqPiece& piece, VertexPoints& vp) {
  const int N = static_cast<int>(piece.ids.size());
  auto isJoin = [&](int v) { return vp[v].size() == 2 && !vp[v][0].notch && !vp[v][1].notch; };
  auto runsBackwards = [&](int i) {
    const int j = (i + 1) % N;
    return P2::dot(P2::sub(vp[j].front().p, vp[i].back().p), piece.E[i].d) < 0;
  };
  std::vector<bool> kept(N, true);
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = 0; i < N; ++i) {
      const int j = (i + 1) % N;
      if (!kept[i] || !(piece.E[i].off > 0) || !isJoin(i) || !isJoin(j) || !runsBackwards(i)) continue;
      int before = (i - 1 + N) % N, after = j;
      while (!kept[before] && before != i) before = (before - 1 + N) % N;
      while (!kept[after] && after != i) after = (after + 1) % N;
      if (before == i || after == i || before == after) continue;
      const SqEdge& e1 = piece.E[before];
      const SqEdge& e2 = piece.E[after];
      const auto X = lineHit(offsetStart(e1), e1.d, offsetStart(e2), e2.d);
      if (!X) continue;
      kept[i] = false;
      for (int v = (before + 1) % N; v != (after + 1) % N; v = (v + 1) % N)
        vp[v] = {{*X, e1.own}, {*X, e2.own}};
      changed = true;
    }
  }
}

bool segmentsCross(Pt a, Pt b, Pt c, Pt d) {
  const double d1 = P2::cross(P2::sub(b, a), P2::sub(c, a)), d2 = P2::cross(P2::sub(b, a), P2::sub(d, a));
  const double d3 = P2::cross(P2::sub(d, c), P2::sub(a, c)), d4 = P2::cross(P2::sub(d, c), P2::sub(b, c));
  return ((d1 > TINY && d2 < -TINY) || (d1 < -TINY && d2 > TINY)) &&
         ((d3 > TINY && d4 < -TINY) || (d3 < -TINY && d4 > TINY));
}

// A single piece of a flat, narrow-mouthed transition unfolds to nearly a
// full turn: its two seams face each other across a gap narrower than two
// laps, and the laps would overlap on the sheet.
void refuseCrossingLaps(const SqPiece& piece, const VertexPoints& vp) {
  std::vector<Pt> out;
  std::vector<int> lapSegments;
  const int N = static_cast<int>(piece.ids.size());
  for (int i = 0; i < N; ++i) {
    for (const auto& o : vp[i]) out.push_back(o.p);
    if (piece.E[i].t == "j" && piece.E[i].off > 0) lapSegments.push_back(static_cast<int>(out.size()) - 1);
  }
  const int M = static_cast<int>(out.size());
  for (int k : lapSegments)
    for (int m = 0; m < M; ++m)
      if (segmentsCross(out[k], out[(k + 1) % M], out[m], out[(m + 1) % M])) throw KernelError(LAPS_OVERLAP);
}

void buildQuads(SqPiece& piece, const VertexPoints& vp) {
  const int N = static_cast<int>(piece.ids.size());
  for (int i = 0; i < N; ++i) {
    const SqEdge& e = piece.E[i];
    if (!(e.off > 0)) continue;
    const int j = (i + 1) % N;
    piece.quads.push_back({{piece.net[i], piece.net[j], vp[j].front().p, vp[i].back().p}, e.own, e.t});
  }
}

// ---- marker notches ------------------------------------------------------------

struct Notch {
  int seg = 0;
  double s = 0;
  std::array<Pt, 3> pts{};
  int own = 0;
};

struct Hit {
  int seg = -1;
  double pos = 0;   // along the segment from its start
  double dist = 0;  // from the net point along the ray
};

int quarterCorner(double phi) {
  if (phi < 90) return 1;
  if (phi < 180) return 2;
  if (phi < 270) return 3;
  return 4;
}

Pt notchDirection(const Hull& h, const SqPiece& piece, int j) {
  const int N = static_cast<int>(piece.ids.size());
  const int v = piece.ids[j];
  const double phi = h.V[v].phi;
  if (std::fmod(phi, 90) != 0) {
    const int corner = h.Q[quarterCorner(phi)];
    auto it = piece.fp.find(corner);
    if (it != piece.fp.end()) return P2::unit(P2::sub(piece.fp.at(v), it->second));
  }
  return P2::unit(P2::add(piece.E[(j - 1 + N) % N].n, piece.E[j].n));
}

// Whether outline segment k runs along the round allowance: the allowance
// line of a round edge, or the bevel between two round edges' lines.
std::vector<bool> roundSegments(const SqPiece& piece, const VertexPoints& vp) {
  const int N = static_cast<int>(piece.ids.size());
  std::vector<bool> round;
  for (int j = 0; j < N; ++j) {
    const bool between = piece.E[(j - 1 + N) % N].t == "r" && piece.E[j].t == "r";
    for (std::size_t k = 0; k + 1 < vp[j].size(); ++k) round.push_back(between);
    round.push_back(piece.E[j].t == "r");
  }
  return round;
}

Hit firstCrossing(const std::vector<SqOutlinePoint>& out, const std::vector<bool>& round, Pt p, Pt u) {
  Hit best;
  double bestDist = INFINITY;
  const int M = static_cast<int>(out.size());
  for (int k = 0; k < M; ++k) {
    if (!round[k]) continue;
    const Pt A = out[k].p, B = out[(k + 1) % M].p;
    const Pt AB = P2::sub(B, A);
    const double L = P2::len(AB);
    if (!(L > TINY)) continue;
    const auto X = lineHit(p, u, A, AB);
    if (!X) continue;
    const double dist = P2::dot(P2::sub(*X, p), u);
    const double pos = P2::dot(P2::sub(*X, A), P2::unit(AB));
    // A ray through a mitre point hits two segments at one distance; the
    // earlier segment wins, whatever the last bit of the arithmetic says.
    if (dist > TINY && pos >= -TINY && pos <= L + TINY && dist < bestDist - TINY) {
      bestDist = dist;
      best = {k, pos, dist};
    }
  }
  return best;
}

// Without a round-end allowance the net point lies on the outline itself:
// the notch sits there, on the neighbouring segment whose edge faces the
// notch direction most (the limit of a vanishing allowance).
Hit hitAtNetPoint(const std::vector<SqOutlinePoint>& out, int first, int last, Pt u, const SqEdge& e1,
                  const SqEdge& e2) {
  const int M = static_cast<int>(out.size());
  if (P2::dot(u, e2.n) <= P2::dot(u, e1.n) + TINY) {
    const int k = (first - 1 + M) % M;
    return {k, P2::len(P2::sub(out[(k + 1) % M].p, out[k].p))};
  }
  return {last % M, 0};
}

bool onOutline(const std::vector<SqOutlinePoint>& out, int first, int last, Pt p) {
  for (int k = first; k <= last; ++k)
    if (P2::len(P2::sub(out[k].p, p)) > TINY) return false;
  return true;
}

// The nearest point before (step -1) or after (step +1) index k that is not k's own point.
Pt distinctNeighbour(const std::vector<SqOutlinePoint>& out, int k, int step) {
  const int M = static_cast<int>(out.size());
  for (int i = 1; i < M; ++i) {
    const Pt q = out[((k + step * i) % M + M) % M].p;
    if (P2::len(P2::sub(q, out[k].p)) > TINY) return q;
  }
  return out[k].p;
}

// How far from a segment end a notch's centre must sit so that its tip stays
// within the corner there: a corner narrower than a right angle would
// otherwise have the notch cut through the neighbouring edge. `along` runs
// from the corner into the segment, `inward` into the material.
double cornerClearance(Pt corner, Pt neighbour, Pt along, Pt inward, double depth, double halfWidth) {
  const Pt w = P2::unit(P2::sub(neighbour, corner));
  const double c = P2::dot(w, along), s = P2::dot(w, inward);
  if (!(s > TINY) || c <= 0) return halfWidth;  // a corner of a right angle or wider
  return std::max(halfWidth, depth * c / s + TINY);
}

Notch placeNotch(const std::vector<SqOutlinePoint>& out, Hit hit, const SqMark& mark, int orient) {
  const int M = static_cast<int>(out.size());
  const int end = (hit.seg + 1) % M;
  const Pt A = out[hit.seg].p, B = out[end].p;
  const double L = P2::len(P2::sub(B, A));
  const Pt t = P2::unit(P2::sub(B, A));
  const Pt nIn = orient > 0 ? Pt{-t[1], t[0]} : Pt{t[1], -t[0]};
  const double hw = mark.d * std::tan(mark.ang * RAD / 2);
  const double lo = cornerClearance(A, distinctNeighbour(out, hit.seg, -1), t, nIn, mark.d, hw);
  const double hi = L - cornerClearance(B, distinctNeighbour(out, end, 1), P2::mul(t, -1), nIn, mark.d, hw);
  if (L < 2 * hw || lo > hi) throw KernelError(MARK_TOO_WIDE);
  const double s = std::min(std::max(hit.pos, lo), hi);
  return {hit.seg, s, vMark(A, B, s, nIn, mark.d, mark.ang), out[hit.seg].own};
}

std::vector<Notch> findNotches(const Hull& h, const SqPiece& piece, const VertexPoints& vp,
                               const std::vector<SqOutlinePoint>& out, const SqMark& mark) {
  std::vector<int> firstIndex(vp.size());
  for (std::size_t j = 0, at = 0; j < vp.size(); at += vp[j].size(), ++j)
    firstIndex[j] = static_cast<int>(at);
  const int N = static_cast<int>(piece.ids.size());
  const std::vector<bool> round = roundSegments(piece, vp);
  std::vector<Notch> notches;
  // The seam ends (first and last circle vertex) carry no notch.
  for (std::size_t c = 1; c + 1 < piece.ci.size(); ++c) {
    const int v = piece.ci[c];
    if (!h.V[v].div) continue;
    const int j = N - 1 - static_cast<int>(c);  // ci is reversed after sq in ids
    const Pt p = piece.net[j];
    const Pt u = notchDirection(h, piece, j);
    const int first = firstIndex[j], last = first + static_cast<int>(vp[j].size()) - 1;
    const SqEdge& before = piece.E[(j - 1 + N) % N];
    const SqEdge& after = piece.E[j];
    Hit hit;
    if (!onOutline(out, first, last, p)) {
      hit = firstCrossing(out, round, p, u);
      // A flat transition's division line meets the round edge at a shallow
      // angle and crosses the allowance far along it, past the next division
      // points or onto the seam lap: the notch then stands straight out
      // from its point, as a mitre would.
      const double reach = MITRE_LIMIT * std::max(before.off, after.off) + TINY;
      if (hit.seg < 0 || hit.dist > reach)
        hit = firstCrossing(out, round, p, P2::unit(P2::add(before.n, after.n)));
    }
    if (hit.seg < 0) hit = hitAtNetPoint(out, first, last, u, before, after);
    notches.push_back(placeNotch(out, hit, mark, piece.orient));
  }
  return notches;
}

// Two division points close together can send their notches to nearly the
// same place on one edge, where the two V's would cut through each other:
// one mark serves both.
std::vector<Notch> withoutOverlaps(std::vector<Notch> notches, const SqMark& mark) {
  const double width = 2 * mark.d * std::tan(mark.ang * RAD / 2);
  stableMergeSort(notches,
                  [](const Notch& a, const Notch& b) { return a.seg != b.seg ? a.seg < b.seg : a.s < b.s; });
  std::vector<Notch> kept;
  for (const Notch& n : notches)
    if (kept.empty() || kept.back().seg != n.seg || n.s - kept.back().s >= width + TINY) kept.push_back(n);
  return kept;
}

std::vector<SqOutlinePoint> insertNotches(std::vector<SqOutlinePoint> out, std::vector<Notch> notches) {
  // Last segment first, and the farther notch first on one segment, so
  // earlier insert positions stay valid and the order along the outline holds.
  stableMergeSort(notches,
                  [](const Notch& a, const Notch& b) { return a.seg != b.seg ? a.seg > b.seg : a.s > b.s; });
  for (const Notch& n : notches) {
    std::vector<SqOutlinePoint> v{{n.pts[0], n.own, false, true, false},
                                  {n.pts[1], n.own, false, true, true},
                                  {n.pts[2], n.own, false, true, false}};
    out.insert(out.begin() + n.seg + 1, v.begin(), v.end());
  }
  return out;
}

// Points closer than a machine's step make a cut segment no machine can
// follow: a notch pushed clear of a corner can end a hair before it, and an
// allowance of a few microns puts a corner notch's three points together.
// The first of such a run stands for it (in the caller's unit: a micron in
// millimetres, ten in centimetres).
constexpr double MERGE_STEP = 1e-3;

std::vector<SqOutlinePoint> dropRepeats(const std::vector<SqOutlinePoint>& in) {
  std::vector<SqOutlinePoint> out;
  for (const auto& o : in)
    if (out.empty() || P2::len(P2::sub(o.p, out.back().p)) >= MERGE_STEP) out.push_back(o);
  while (out.size() > 2 && P2::len(P2::sub(out.back().p, out.front().p)) < MERGE_STEP) out.pop_back();
  return out;
}

void buildLines(const Hull& h, SqPiece& piece) {
  std::set<std::pair<int, double>> seen;
  for (const auto& tri : piece.tl)
    for (int corner : tri) {
      if (h.V[corner].k != "Q") continue;
      for (int c : tri) {
        if (h.V[c].k != "C" || !h.V[c].div) continue;
        const double phi = std::fmod(h.V[c].phi, 360);
        if (!seen.insert({h.V[corner].q, phi}).second) continue;
        piece.lines.push_back(
            {h.V[corner].q, phi, piece.fp.at(corner), piece.fp.at(c), dist3(h.V[corner].p, h.V[c].p)});
      }
    }
}

}  // namespace

void buildOutline(const Hull& h, const SqPiecesInput& in, int pieceIndex, SqPiece& piece,
                  std::vector<SqCornerNotch>& notches) {
  buildEdges(in, piece);
  VertexPoints vp;
  for (int i = 0; i < static_cast<int>(piece.ids.size()); ++i)
    vp.push_back(offsetVertex(h, pieceIndex, piece, i, notches));
  dropReversedEdges(piece, vp);
  refuseCrossingLaps(piece, vp);
  buildQuads(piece, vp);

  std::vector<SqOutlinePoint> out;
  for (const auto& list : vp) out.insert(out.end(), list.begin(), list.end());
  if (in.mark && in.mark->d > 0) {
    auto found = withoutOverlaps(findNotches(h, piece, vp, out, *in.mark), *in.mark);
    piece.marks = static_cast<int>(found.size());
    out = insertNotches(std::move(out), std::move(found));
  }
  piece.outline = dropRepeats(out);
  Polyline pts;
  for (const auto& o : piece.outline) pts.push_back(o.p);
  piece.box = bboxOf(pts);
  buildLines(h, piece);
}

}  // namespace sm::kernel::sq2r
