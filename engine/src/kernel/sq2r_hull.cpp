// The square-to-round surface as the hull of the two openings: vertices,
// the fixed triangle sequence, seams, grouping and triangle-by-triangle
// unfolding with true lengths.
#include "kernel/sq2r_hull.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace sm::kernel::sq2r {
namespace {

constexpr double SAME = 1e-9;         // angles and positions that coincide
constexpr double CIRCLE_STEPS = 160;  // at least this many outline steps on the circle

// Returns the new vertex's index. Triangles, seams and flat-point maps all use these indices as
// ids, and they stay valid because vertices are only appended.
int addVertex(Hull& h, SqVertex v) {
  h.V.push_back(std::move(v));
  return static_cast<int>(h.V.size()) - 1;
}

SqVertex squareVertex(double x, double y, const char* k, int q) {
  SqVertex v;
  v.p = {x, y, 0};
  v.k = k;
  v.q = q;
  return v;
}

// sub = ceil(160 / n), at least 1, makes total = n * sub at least 160 while keeping every division
// angle. n = 12 gives sub 14: 168 points about 2.14 degrees apart. Eight parts also need the
// diagonal angles, which are added when missing and sorted in.
std::vector<double> circleAngles(int n, int parts) {
  const int sub = std::max(1, static_cast<int>(std::ceil(CIRCLE_STEPS / n)));
  const int total = n * sub;
  std::vector<double> phis;
  for (int i = 0; i < total; ++i) phis.push_back(360.0 * i / total);
  if (parts == 8) {
    for (double extra : {45.0, 135.0, 225.0, 315.0}) {
      const bool present =
          std::any_of(phis.begin(), phis.end(), [&](double p) { return std::fabs(p - extra) <= SAME; });
      if (!present) phis.push_back(extra);
    }
  }
  std::sort(phis.begin(), phis.end());
  return phis;
}

// Falls back to the first circle vertex when no angle matches within SAME.
int circleAt(const Hull& h, double phi) {
  for (int v : h.circle)
    if (std::fabs(h.V[v].phi - phi) <= SAME) return v;
  return h.circle.front();
}

// Fan of a corner over the circle points from a (included) to b (excluded),
// closed by the named end point.
void addFan(Hull& h, int corner, double a, double b, int end) {
  // Takes the circle points with phi in [a, b) plus the end point, and pairs each consecutive two
  // with the corner. The 270 to 360 fan ends at C0 because 360 is never a circle angle.
  std::vector<int> arc;
  for (int v : h.circle)
    if (h.V[v].phi >= a - SAME && h.V[v].phi < b - SAME) arc.push_back(v);
  arc.push_back(end);
  for (std::size_t i = 0; i + 1 < arc.size(); ++i) h.tris.push_back({corner, arc[i], arc[i + 1]});
}

// Edges where groupPieces starts a new piece, stored as (smaller, larger) so either direction
// matches. Eight parts cut along the corner-to-quarter-point lines. Otherwise the left seam is
// always present, the right one is added from two parts and top and bottom from four.
std::set<std::pair<int, int>> seamPairs(const Hull& h, int parts) {
  std::vector<std::pair<int, int>> list;
  const auto& Q = h.Q;
  if (parts == 8) {
    list = {{Q[4], h.C0},  {Q[4], h.C270}, {Q[1], h.C0},   {Q[1], h.C90},
            {Q[2], h.C90}, {Q[2], h.C180}, {Q[3], h.C180}, {Q[3], h.C270b}};
  } else {
    list = {{h.ML, h.C270}, {h.ML2, h.C270b}};
    if (parts >= 2) list.push_back({h.MR, h.C90});
    if (parts >= 4) {
      list.push_back({h.MT, h.C0});
      list.push_back({h.MB, h.C180});
    }
  }
  std::set<std::pair<int, int>> out;
  for (auto [a, b] : list) out.insert({std::min(a, b), std::max(a, b)});
  return out;
}

// Returns the vertices of a that are also in b, in a's order.
std::vector<int> common(const Tri& a, const Tri& b) {
  std::vector<int> out;
  for (int v : a)
    if (std::find(b.begin(), b.end(), v) != b.end()) out.push_back(v);
  return out;
}

bool isCircle(const Hull& h, int v) { return h.V[v].k == "C"; }

Pt3 minus3(const Pt3& a, const Pt3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// The first triangle is laid so that the development is seen from outside.
Pt firstThirdVertex(const Hull& h, const SqPiecesInput& in, int s0, int s1, int c, const SqPiece& piece) {
  // Both mirror placements of the third vertex are computed. The sign of the cross-product normal
  // of A, B, C against the offset of the centroid from an inner reference point decides between
  // them, so the piece is seen from outside.
  const Pt3 &A = h.V[s0].p, &B = h.V[s1].p, &Cv = h.V[c].p;
  const Pt fs0 = piece.fp.at(s0), fs1 = piece.fp.at(s1);
  const double L1 = dist3(Cv, A), L2 = dist3(Cv, B);
  const Pt left = placeTri(fs0, fs1, L1, L2, Pt{1, 0});
  const Pt right = placeTri(fs0, fs1, L1, L2, Pt{-1, 0});
  const Pt3 u = minus3(B, A), w = minus3(Cv, A);
  const Pt3 normal = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
  const Pt3 inner = {(in.x0 + in.x1) / 4, 0, in.H / 2};
  double outward = 0;
  for (int i = 0; i < 3; ++i) outward += normal[i] * ((A[i] + B[i] + Cv[i]) / 3 - inner[i]);
  return outward > 0 ? left : right;
}

// The first piece starts on the left seam. Each later one starts on the edge it shares with the
// previous group's last triangle, with the square vertex as s0; a single shared vertex gives s0 =
// s1.
std::pair<int, int> startEdge(const Hull& h, const std::vector<std::vector<Tri>>& groups, std::size_t gi) {
  if (gi == 0) return {h.ML, h.C270};
  const auto shared = common(groups[gi - 1].back(), groups[gi].front());
  int s0 = shared[0], s1 = shared.size() > 1 ? shared[1] : shared[0];
  if (isCircle(h, s0)) std::swap(s0, s1);
  return {s0, s1};
}

double meanY(const SqPiece& piece, const std::vector<int>& ids) {
  double sum = 0;
  for (int v : ids) sum += piece.fp.at(v)[1];
  // An empty list gives 0.
  return ids.empty() ? 0 : sum / ids.size();
}

// Rotations only: chord of the square side along +x, round end above. A
// piece with a single square vertex has no chord and stays as laid.
void standUpright(SqPiece& piece) {
  // Rotates by minus the chord's angle so the chord lies along +x. If the circle points then sit
  // below the square points on average, the piece is turned half round. Both steps are rotations,
  // so the side seen is kept.
  const Pt chord = P2::sub(piece.fp.at(piece.sq.back()), piece.fp.at(piece.sq.front()));
  if (P2::len(chord) == 0) return;
  const double angle = -std::atan2(chord[1], chord[0]);
  for (auto& [v, p] : piece.fp) p = P2::rot(p, angle);
  if (meanY(piece, piece.ci) < meanY(piece, piece.sq))
    for (auto& [v, p] : piece.fp) p = {-p[0], -p[1]};
}

}  // namespace

double dist3(const Pt3& a, const Pt3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

Hull buildHull(const SqPiecesInput& in) {
  Hull h;
  const double hw = in.W / 2;
  // Q1 to Q4 run from (x1, +W/2) through (x1, -W/2) and (x0, -W/2) to (x0, +W/2), all at z = 0.
  h.Q[1] = addVertex(h, squareVertex(in.x1, hw, "Q", 1));
  h.Q[2] = addVertex(h, squareVertex(in.x1, -hw, "Q", 2));
  h.Q[3] = addVertex(h, squareVertex(in.x0, -hw, "Q", 3));
  h.Q[4] = addVertex(h, squareVertex(in.x0, hw, "Q", 4));
  // Long-side seams face the circle centre when it lies within the square's x-range.
  const double xm = (in.x0 < -SAME && in.x1 > SAME) ? 0 : (in.x0 + in.x1) / 2;
  // x0 = -50, x1 = 150 puts MT and MB at x = 0; x0 = 10, x1 = 150 puts them at 80.
  h.MT = addVertex(h, squareVertex(xm, hw, "M", 0));
  h.MR = addVertex(h, squareVertex(in.x1, 0, "M", 0));
  h.MB = addVertex(h, squareVertex(xm, -hw, "M", 0));
  h.ML = addVertex(h, squareVertex(in.x0, 0, "M", 0));

  const double step = 360.0 / in.n;
  for (double phi : circleAngles(in.n, in.parts)) {
    SqVertex v;
    // phi is measured from +y towards +x, so phi 0 faces MT, 90 faces MR, 180 MB and 270 ML, all
    // on the opening at height H.
    v.p = {in.r * sind(phi), in.r * cosd(phi), in.H};
    v.k = "C";
    v.phi = phi;
    // With n = 12 the step is 30, so an added 45 gives k = 1.5 and is not a division.
    const double k = phi / step;
    v.div = std::fabs(k - std::round(k)) <= SAME;
    h.circle.push_back(addVertex(h, v));
  }
  h.C0 = circleAt(h, 0);
  h.C90 = circleAt(h, 90);
  h.C180 = circleAt(h, 180);
  h.C270 = circleAt(h, 270);
  // Both ends of the hull sequence lie on the left seam line.
  h.ML2 = addVertex(h, h.V[h.ML]);
  // C270b copies C270 as ML2 copies ML, so the loop closes on distinct ids. It is flagged as a
  // division whatever its angle.
  SqVertex c270b = h.V[h.C270];
  c270b.div = true;
  h.C270b = addVertex(h, c270b);

  const auto& Q = h.Q;
  // The sequence goes round once: left midpoint, Q4's fan, top, Q1's fan, right, Q2's fan, bottom,
  // Q3's fan, then back to the left copies. Consecutive triangles share an edge, which grouping
  // and unfolding rely on.
  h.tris.push_back({h.ML, Q[4], h.C270});
  addFan(h, Q[4], 270, 360, h.C0);
  h.tris.push_back({Q[4], h.MT, h.C0});
  h.tris.push_back({h.MT, Q[1], h.C0});
  addFan(h, Q[1], 0, 90, h.C90);
  h.tris.push_back({Q[1], h.MR, h.C90});
  h.tris.push_back({h.MR, Q[2], h.C90});
  addFan(h, Q[2], 90, 180, h.C180);
  h.tris.push_back({Q[2], h.MB, h.C180});
  h.tris.push_back({h.MB, Q[3], h.C180});
  addFan(h, Q[3], 180, 270, h.C270b);
  h.tris.push_back({Q[3], h.ML2, h.C270b});
  return h;
}

// A new group starts wherever two consecutive triangles share a seam edge. With two parts the only
// seam met inside the sequence is MR to C90, giving two groups.
std::vector<std::vector<Tri>> groupPieces(const Hull& h, int parts) {
  const auto seams = seamPairs(h, parts);
  std::vector<std::vector<Tri>> groups{{h.tris.front()}};
  for (std::size_t i = 1; i < h.tris.size(); ++i) {
    const auto shared = common(h.tris[i - 1], h.tris[i]);
    const bool seam = shared.size() == 2 &&
                      seams.count({std::min(shared[0], shared[1]), std::max(shared[0], shared[1])}) > 0;
    if (seam) groups.emplace_back();
    groups.back().push_back(h.tris[i]);
  }
  // Eight seams split the sequence into nine groups, the first being the single triangle at ML.
  // The last group, renamed back to ML and C270, goes in front of it, leaving eight pieces.
  if (parts == 8 && groups.size() > 1) {
    // The two halves of the left side plate become one piece in front.
    std::vector<Tri> left = groups.back();
    for (auto& t : left)
      for (int& v : t) v = v == h.ML2 ? h.ML : v == h.C270b ? h.C270 : v;
    left.insert(left.end(), groups.front().begin(), groups.front().end());
    groups.pop_back();
    groups.front() = left;
  }
  return groups;
}

void unfoldPiece(const Hull& h, const SqPiecesInput& in, const std::vector<std::vector<Tri>>& groups,
                 std::size_t gi, SqPiece& piece) {
  piece.tl = groups[gi];
  const auto [s0, s1] = startEdge(h, groups, gi);
  piece.s0 = s0;
  piece.s1 = s1;
  // The start edge lies on +y from the origin at its true length. The first triangle's third
  // vertex follows, then each later triangle places its new vertex from the two shared ones by
  // true 3D distances, passing the previous triangle's third vertex to placeTri.
  piece.fp[s0] = {0, 0};
  piece.fp[s1] = {0, dist3(h.V[s0].p, h.V[s1].p)};

  const Tri& first = piece.tl.front();
  for (int v : first)
    if (v != s0 && v != s1) piece.fp[v] = firstThirdVertex(h, in, s0, s1, v, piece);

  for (std::size_t t = 1; t < piece.tl.size(); ++t) {
    const Tri &prev = piece.tl[t - 1], &cur = piece.tl[t];
    const auto shared = common(cur, prev);
    // Triangles that share no edge with the one before are skipped. A vertex already placed, such
    // as a fan's corner, keeps its first position.
    if (shared.size() != 2) continue;
    int fresh = -1, prevThird = -1;
    for (int v : cur)
      if (v != shared[0] && v != shared[1]) fresh = v;
    for (int v : prev)
      if (v != shared[0] && v != shared[1]) prevThird = v;
    if (piece.fp.count(fresh)) continue;
    const Pt3& X = h.V[fresh].p;
    piece.fp[fresh] = placeTri(piece.fp.at(shared[0]), piece.fp.at(shared[1]), dist3(X, h.V[shared[0]].p),
                               dist3(X, h.V[shared[1]].p), piece.fp.at(prevThird));
  }

  // sq and ci list the vertices in order of first appearance along the triangles.
  for (const Tri& t : piece.tl)
    for (int v : t) {
      auto& list = isCircle(h, v) ? piece.ci : piece.sq;
      if (std::find(list.begin(), list.end(), v) == list.end()) list.push_back(v);
    }
  // This runs last because it reads sq and ci.
  standUpright(piece);
}

}  // namespace sm::kernel::sq2r
