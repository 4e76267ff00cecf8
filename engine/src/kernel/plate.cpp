/*
 * Three flat-pattern tools share this code. variablePlate joins up to three width-by-length blocks
 * side by side into one stepped outline; solveTriangle takes exactly three of sides A, B, C and
 * angles E, F, G, with side i facing angle i, picks the matching solver and checks the result
 * before returning it. boxSheet lays a box's four faces and two laps along x, with fold lines
 * between faces and optional V notches on both long edges, and lists its cuts by how the ends are
 * made. The flat-geometry functions flip y so the part lies below the x axis.
 */
#include "sheetmetal/kernel/plate.hpp"

#include <algorithm>
#include <cmath>

#include "sheetmetal/number_text.hpp"

namespace sm::kernel {

namespace {

constexpr double COLLINEAR = 1e-9;       // a point this close to its neighbours' line is a joint
constexpr double SIDE_TOLERANCE = 1e-9;  // of the longest side, for the triangle inequality
constexpr double SINE_SLACK = 1e-9;      // a sine this far above 1 is rounding, not a wrong angle
constexpr double ANGLE_FLOOR = 1e-7;     // degrees: a smaller third angle is no triangle
constexpr double ANGLE_SUM = 1e-6;       // degrees of slack in the angle sum

// ---- variable plate ------------------------------------------------------------------

struct PlacedPlate {
  // A block's left edge x, width w, and its bottom y0 and top y1 after alignment.
  double x, w, y0, y1;
};

// Points lying on the line through both neighbours (cyclic) are removed at once.
Polyline withoutCollinear(const Polyline& P) {
  // Drops a point whose incoming and outgoing edges have a near-zero cross product: a
  // straight-through joint, or a spot where the outline doubles back on itself. The threshold is
  // absolute, not scaled by edge length.
  const size_t n = P.size();
  if (n < 3) return P;
  Polyline out;
  for (size_t i = 0; i < n; ++i) {
    const Pt& prev = P[(i + n - 1) % n];
    const Pt& p = P[i];
    const Pt& next = P[(i + 1) % n];
    if (std::abs(P2::cross(P2::sub(p, prev), P2::sub(next, p))) > COLLINEAR) out.push_back(p);
  }
  return out;
}

// ---- triangle ---------------------------------------------------------------------------

// NaN stays NaN, as the page's Math.min/Math.max would leave it.
double clampUnit(double c) { return c > 1 ? 1 : c < -1 ? -1 : c; }
double acosDeg(double c) { return std::acos(clampUnit(c)) / RAD; }

// The angle facing side a, by the law of cosines.
double angleFacing(double a, double b, double c) { return acosDeg((b * b + c * c - a * a) / (2 * b * c)); }

// Strict, so a flat set such as 1, 2, 3 is refused; the slack grows with the longest side.
bool formsTriangle(double a, double b, double c) {
  const double tol = SIDE_TOLERANCE * std::max({a, b, c});
  return a + b > c + tol && a + c > b + tol && b + c > a + tol;
}

constexpr const char* SIDE_NAMES[3] = {"A", "B", "C"};
constexpr const char* ANGLE_NAMES[3] = {"E", "F", "G"};

// Sides and angles by index: side i faces angle i.
struct Tri {
  std::array<double, 3> s{}, a{};
};

std::optional<std::string> finalCheck(const Tri& t) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(t.s[i]) || !(t.s[i] > 0)) return std::string(SIDE_NAMES[i]) + " 边算不出有效长度";
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(t.a[i]) || !(t.a[i] > 0 && t.a[i] < 180))
      return std::string(ANGLE_NAMES[i]) + " 角算不出有效角度";
  if (std::abs(t.a[0] + t.a[1] + t.a[2] - 180) > ANGLE_SUM)
    return std::string("三个角加起来不等于 180°，这组数据对不上");
  if (!formsTriangle(t.s[0], t.s[1], t.s[2])) return std::string("算出的三条边组不成三角形");
  return std::nullopt;
}

TriangleSolution refused(std::string reason) {
  TriangleSolution out;
  out.reason = std::move(reason);
  return out;
}

TriangleSolution solved(const Tri& t) {
  if (auto reason = finalCheck(t)) return refused(*reason);
  TriangleSolution out;
  out.ok = true;
  out.sides = {t.s[0], t.s[1], t.s[2]};
  out.angles = {t.a[0], t.a[1], t.a[2]};
  return out;
}

TriangleSolution threeSides(Tri t) {
  if (!formsTriangle(t.s[0], t.s[1], t.s[2])) return refused("任意两条边加起来必须大于第三条边");
  t.a[0] = angleFacing(t.s[0], t.s[1], t.s[2]);
  t.a[1] = angleFacing(t.s[1], t.s[0], t.s[2]);
  t.a[2] = 180 - t.a[0] - t.a[1];
  return solved(t);
}

// Two sides and the angle facing side ip; iq is the other given side.
TriangleSolution twoSidesFacingAngle(Tri t, int ip, int iq) {
  const int iu = 3 - ip - iq;
  const double theta = t.a[ip], p = t.s[ip], q = t.s[iq];
  // Law of sines for the angle at the other given side. θ = 30°, p = 5, q = 8 give sin = 0.8, so
  // 53.13° and 126.87° are both tried; their third angles 96.87° and 23.13° are both positive, so
  // the acute solution (third side 9.93) is returned and the obtuse one (3.93) is named in the
  // warning.
  const double sinQ = sind(theta) * q / p;
  if (sinQ > 1 + SINE_SLACK) return refused("这个角对不上这两条边（sin 值大于 1）");
  // A sine a rounding step above 1 is a right angle, not a refusal.
  const double acute = std::asin(clampUnit(sinQ)) / RAD;
  std::vector<TriangleSolution> found;
  for (double cand : {acute, 180 - acute}) {
    Tri c = t;
    c.a[iq] = cand;
    c.a[iu] = 180 - theta - cand;
    c.s[iu] = p * sind(c.a[iu]) / sind(theta);
    // A candidate whose third angle is nil or negative, or whose third side is not a positive
    // number, is dropped before the final check.
    if (!(c.a[iu] > ANGLE_FLOOR) || !std::isfinite(c.s[iu]) || !(c.s[iu] > 0)) continue;
    TriangleSolution s = solved(c);
    if (s.ok) found.push_back(s);
  }
  if (found.empty()) return refused("这个角和两条边组不成三角形");
  if (found.size() == 2) {
    const TriangleAngles& o = found[1].angles;
    found[0].warning = "两边一角有两组解，当前按锐角解计算；另一组 E=" + toFixed(o.E, 2) +
                       "°、F=" + toFixed(o.F, 2) + "°、G=" + toFixed(o.G, 2) + "°";
  }
  return found[0];
}

// Two sides i1, i2 and the angle between them (facing side iu).
TriangleSolution twoSidesAndIncluded(Tri t, int i1, int i2) {
  const int iu = 3 - i1 - i2;
  const double s1 = t.s[i1], s2 = t.s[i2];
  // Law of cosines: sides 3 and 4 around 90° give 5; max(0, …) keeps rounding from taking the root
  // of a negative.
  t.s[iu] = std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - 2 * s1 * s2 * cosd(t.a[iu])));
  t.a[i1] = angleFacing(s1, s2, t.s[iu]);
  t.a[i2] = angleFacing(s2, s1, t.s[iu]);
  return solved(t);
}

// One side and two angles: the third angle, then every side by the law of sines.
TriangleSolution oneSideTwoAngles(Tri t, int is, int missingAngle) {
  double given = 0;
  for (int i = 0; i < 3; ++i)
    if (i != missingAngle) given += t.a[i];
  t.a[missingAngle] = 180 - given;
  if (!(t.a[missingAngle] > ANGLE_FLOOR)) return refused("两个角加起来已经不小于 180°");
  // Law of sines through the given side: A = 10 with E = 30° and F = 60° gives G = 90°, scale 20,
  // B = 17.32 and C = 20.
  const double scale = t.s[is] / sind(t.a[is]);
  for (int i = 0; i < 3; ++i) t.s[i] = scale * sind(t.a[i]);
  return solved(t);
}

// ---- box sheet -----------------------------------------------------------------------------

constexpr const char* SIDE_FACE_NAMES[4] = {"一方口长", "二方口宽", "三方口长", "四方口宽"};

// Half the opening of a V notch of depth d and angle a: d = 10 and a = 90° give 10.
double notchHalfWidth(const BoxNotch& m) { return m.d * std::tan(m.a * RAD / 2); }

Polyline flippedY(const Polyline& P) {
  Polyline out;
  for (const Pt& p : P) out.push_back({p[0], -p[1]});
  return out;
}

}  // namespace

// ---- variable plate ----------------------------------------------------------------------

VariablePlate variablePlate(const VariablePlateInput& in) {
  std::vector<std::pair<double, double>> kept;  // width, length
  // Blocks with a non-positive width or length are left out; W then adds the widths and H takes
  // the longest length.
  for (auto [w, l] : {std::pair{in.w1, in.l1}, std::pair{in.w2, in.l2}, std::pair{in.w3, in.l3}})
    if (w > 0 && l > 0) kept.push_back({w, l});
  VariablePlate out;
  out.parts = int(kept.size());
  if (kept.empty()) return out;
  for (auto [w, l] : kept) out.W += w, out.H = std::max(out.H, l);
  if (kept.size() == 1) {
    const auto [w, l] = kept[0];
    out.outline = {{0, 0}, {w, 0}, {w, l}, {0, l}};
    return out;
  }
  // Any align other than "end" centres each block on the longest one; "end" puts every bottom on y
  // = 0.
  const bool centred = in.align != "end";
  std::vector<PlacedPlate> plates;
  double x = 0;
  for (auto [w, l] : kept) {
    const double y0 = centred ? (out.H - l) / 2 : 0;
    plates.push_back({x, w, y0, y0 + l});
    x += w;
  }
  // Walks the bottoms left to right with a vertical step between blocks, then the tops right to
  // left. Blocks (100, 50) and (80, 30) centred give (0,0), (100,0), (100,10), (180,10), (180,40),
  // (100,40), (100,50), (0,50); blocks of equal placement leave duplicate or straight-through
  // points, removed at the end.
  Polyline P{{plates[0].x, plates[0].y0}};
  for (size_t i = 0; i < plates.size(); ++i) {
    const PlacedPlate& p = plates[i];
    P.push_back({p.x + p.w, p.y0});
    if (i + 1 < plates.size()) P.push_back({p.x + p.w, plates[i + 1].y0});
  }
  P.push_back({plates.back().x + plates.back().w, plates.back().y1});
  for (size_t i = plates.size(); i-- > 0;) {
    P.push_back({plates[i].x, plates[i].y1});
    if (i > 0) P.push_back({plates[i].x, plates[i - 1].y1});
  }
  out.outline = withoutCollinear(dedupe(P));
  return out;
}

Records variablePlateFlatGeometry(const VariablePlate& plate) {
  return {DrawingRecord{"cut", true, flippedY(plate.outline), {}, {}}};
}

// ---- triangle ---------------------------------------------------------------------------------

TriangleSolution solveTriangle(const TriangleKnown& known) {
  const std::array<std::optional<double>, 3> sides{known.A, known.B, known.C},
      angles{known.E, known.F, known.G};
  for (int i = 0; i < 3; ++i)
    if (sides[i] && !(std::isfinite(*sides[i]) && *sides[i] > 0))
      return refused(std::string(SIDE_NAMES[i]) + " 边必须大于 0");
  for (int i = 0; i < 3; ++i)
    if (angles[i] && !(std::isfinite(*angles[i]) && *angles[i] > 0 && *angles[i] < 180))
      return refused(std::string(ANGLE_NAMES[i]) + " 角必须在 0° 到 180° 之间");

  Tri t;
  std::vector<int> givenSides, givenAngles;
  for (int i = 0; i < 3; ++i) {
    if (sides[i]) t.s[i] = *sides[i], givenSides.push_back(i);
    if (angles[i]) t.a[i] = *angles[i], givenAngles.push_back(i);
  }
  const int count = int(givenSides.size() + givenAngles.size());
  if (count < 3) {
    TriangleSolution out;
    out.need = 3 - count;
    return out;
  }
  if (count > 3) return refused("同时填写超过 3 个有效值，请保留 3 个基准值");
  switch (givenSides.size()) {
    case 0:
      return refused("三个角只能定形状、定不了大小；至少还要填一条边");
    case 3:
      return threeSides(t);
    case 2: {
      // With two sides and one angle, the angle either faces one of the given sides, the case that
      // can have two solutions, or lies between them.
      const int angle = givenAngles[0], s1 = givenSides[0], s2 = givenSides[1];
      if (angle == s1) return twoSidesFacingAngle(t, s1, s2);
      if (angle == s2) return twoSidesFacingAngle(t, s2, s1);
      return twoSidesAndIncluded(t, s1, s2);
    }
    default:
      // One side and two angles: the missing angle's index is 3 less the other two, so E and G
      // given leave F.
      return oneSideTwoAngles(t, givenSides[0], 3 - givenAngles[0] - givenAngles[1]);
  }
}

// ---- box sheet ------------------------------------------------------------------------------------

BoxSheet boxSheet(const BoxSheetInput& in) {
  BoxSheet out;
  for (size_t i = 0; i < 4; ++i) {
    // Missing, non-finite or non-positive sides become 0 and give no face.
    const double w = i < in.sides.size() ? in.sides[i] : 0;
    out.sides[i] = std::isfinite(w) && w > 0 ? w : 0;
  }
  if (in.lapW > 0) out.faces.push_back({"一侧搭接", in.lapW});
  for (size_t i = 0; i < 4; ++i)
    if (out.sides[i] > 0) out.faces.push_back({SIDE_FACE_NAMES[i], out.sides[i]});
  if (in.lapL > 0) out.faces.push_back({"另一侧搭接", in.lapL});
  out.xs.push_back(0);
  for (const auto& face : out.faces) out.xs.push_back(out.xs.back() + face.second);
  out.X = out.xs.back();
  // J holds the inner face boundaries, xs without its first and last entry: lap 20, sides 100, 50,
  // 100, 50 and no second lap give xs 0, 20, 120, 170, 270, 320 and J 20, 120, 170, 270. With no
  // faces xs is {0} and J stays empty.
  out.J.assign(out.xs.begin() + 1, out.xs.end() - (out.xs.size() > 1 ? 1 : 0));
  out.Y = in.len;

  const double len = in.len, X = out.X;
  const double tw1 = notchHalfWidth(in.m1), tw2 = notchHalfWidth(in.m2);
  // Bottom left to right with an m2 notch pointing up at each boundary, up the right side, top
  // right to left with m1 notches pointing down, then back down the left side.
  Polyline P{{0, 0}};
  if (in.m2.d > 0)
    for (double x : out.J) P.insert(P.end(), {{x - tw2, 0}, {x, in.m2.d}, {x + tw2, 0}});
  P.insert(P.end(), {{X, 0}, {X, len}});
  if (in.m1.d > 0)
    for (auto it = out.J.rbegin(); it != out.J.rend(); ++it)
      P.insert(P.end(), {{*it + tw1, len}, {*it, len - in.m1.d}, {*it - tw1, len}});
  P.push_back({0, len});
  out.outline = dedupe(P);

  out.ends = in.ends == "cut" ? "cut" : "open";
  if (out.ends == "cut") {
    out.cuts.push_back({out.outline, true});
    return out;
  }
  // The sheet is as wide as the barrel is long: both ends are sheet edges,
  // so only the sides and the notches are cut.
  out.cuts.push_back({{{0, 0}, {0, len}}, false});
  out.cuts.push_back({{{X, 0}, {X, len}}, false});
  if (in.m2.d > 0)
    for (double x : out.J) out.cuts.push_back({{{x - tw2, 0}, {x, in.m2.d}, {x + tw2, 0}}, false});
  if (in.m1.d > 0)
    for (double x : out.J) out.cuts.push_back({{{x - tw1, len}, {x, len - in.m1.d}, {x + tw1, len}}, false});
  return out;
}

BoxSheetFlat boxSheetFlatGeometry(const BoxSheet& sheet) {
  BoxSheetFlat out;
  out.outline = flippedY(sheet.outline);
  for (const BoxCut& cut : sheet.cuts) out.cutGeo.push_back({"cut", cut.c, flippedY(cut.p), {}, {}});
  out.nestingGeo = out.cutGeo;
  // Nesting adds a bend line at each face boundary across the flipped sheet, from y = 0 to −Y.
  for (double x : sheet.J) out.nestingGeo.push_back({"bend", false, {{x, 0}, {x, -sheet.Y}}, {}, {}});
  return out;
}

}  // namespace sm::kernel
