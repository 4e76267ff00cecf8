/*
 * Builds flat cutting outlines for a valve box and a round flange box, then lays them out as
 * drawing records. calcValveSq turns a circumference and two insulation thicknesses into cap
 * dimensions. valveBoxParts feeds those dimensions to bandPlate and halfPlate, which produce the
 * wrapped band and the end plate with its mirrored twin. flangeBoxParts sizes one annular sector
 * with flangeSector, plus a band one sector long. endPlateOf turns either end plate into a common
 * EndPlate, and boxPlatesFlatGeometry places the band and plate(s) with y negated, adding bend
 * lines when options are given. Dimensions that are invalid or do not fit throw KernelError.
 */
#include "sheetmetal/kernel/box.hpp"

#include <algorithm>
#include <cmath>

#include "sheetmetal/merge_sort.hpp"

namespace sm::kernel {

namespace {

constexpr double LAND_SLACK = 1e-9;  // a fold cut may reach the sector's bisector by this much
constexpr double MIN_PLATE_GAP = 6;  // absolute, in the caller's unit
// The gap between band and end plate is 0.45 of the band height, but never under MIN_PLATE_GAP: Y
// = 200 gives 90, and Y = 10 gives 6.
constexpr double PLATE_GAP_OF_WIDTH = 0.45;
// The spread is 1.15 times the wider of the band length and the end plate width plus the band
// height; only the mirrored plate's offset uses it.
constexpr double SPREAD_FACTOR = 1.15;
// Space left between the end plate and its mirrored copy, as a fraction of the spread.
constexpr double MIRROR_GAP_OF_SPREAD = 0.16;
// Step count for the quarter arc of the valve box's net outline.
constexpr int VALVE_NET_ARC_STEPS = 16;

// N + 1 points on the circle about c from angle a0 to a1 (radians), equal steps.
Polyline arcPoints(Pt c, double r, double a0, double a1, int N) {
  Polyline out;
  for (int k = 0; k <= N; ++k) {
    // N must be at least 1, or this divides zero by zero. With a0 = 0, a1 = π/2 and N = 2, the
    // angles are 0, π/4 and π/2.
    const double q = a0 + (a1 - a0) * k / N;
    out.push_back({c[0] + r * std::cos(q), c[1] + r * std::sin(q)});
  }
  return out;
}

void append(Polyline& to, const Polyline& from) { to.insert(to.end(), from.begin(), from.end()); }

// ---- band plate checks -----------------------------------------------------------

// Sorted marker positions measured from the plate's left edge; throws when
// a notch would leave the net plate or run into its neighbour.
std::vector<double> markerPositions(const BandPlateInput& in, double X, double Y, double hw) {
  // Notches are cut at the same x on both long edges, each md deep, so the two depths together
  // must stay under the width Y or the pair would meet.
  if (2 * in.md >= Y) throw KernelError("标记豁口深度必须小于带板宽度的一半");
  std::vector<double> xs;
  for (double mark : in.marks) {
    // Marks count from the net edge, which sits lap in from the plate's left end.
    const double x = in.lap + mark;
    // The notch must clear both lap strips strictly. With lap = 20 and hw = 5, a mark of 3 gives x
    // = 23 and x − hw = 18 ≤ 20, so it throws; a NaN or infinite mark throws too.
    if (!std::isfinite(x) || x - hw <= in.lap || x + hw >= X - in.lap)
      throw KernelError("标记豁口超出净料边，请减小深度或角度");
    xs.push_back(x);
  }
  // Sorted ascending so that the neighbour check below and the outline walk see the notches left
  // to right.
  stableMergeSort(xs, [](double a, double b) { return a < b; });
  // Neighbouring notch centres must be more than two half-widths apart; duplicate marks give a
  // spacing of 0 and throw.
  for (size_t i = 1; i < xs.size(); ++i)
    if (xs[i] - xs[i - 1] <= 2 * hw) throw KernelError("标记豁口相互重叠，请减小深度或角度");
  return xs;
}

// Depth 0 is allowed and means no marker notches. The angle must lie strictly between 0 and 90
// degrees, and NaN or infinity fails the finiteness tests.
void checkMarkerNotch(double md, double ma) {
  if (!std::isfinite(md) || !std::isfinite(ma) || md < 0 || ma <= 0 || ma >= 90)
    throw KernelError("标记豁口深度或角度无效");
}

// ---- flange sector pieces ----------------------------------------------------------

// A point at radius rho along the seam line at angle s·half, moved d toward
// the sector's middle.
Pt seamPoint(double half, int s, double rho, double d) {
  const double a = s * half;
  return {std::cos(a) * rho + s * std::sin(a) * d, std::sin(a) * rho - s * std::cos(a) * d};
}

// disc means there is no inner cut, so the sector runs to the centre; a notched side stops its arc
// short of the seam. yOut and yIn are how far along the seam line the line offset sa inward meets
// the outer and the inner circle, that is √(r² − sa²).
struct SectorSides {
  bool disc, outerNotched, innerNotched;
  double yOut, yIn;
};

void checkSectorFits(const SectorSides& k, double sa, double rO, double rI, double half, double fold,
                     double landOut, double landIn) {
  // Unnotched sides run their arcs straight to the seam, so there is nothing to check.
  if (!k.outerNotched && !k.innerNotched) return;
  // asin(sa/r) is the angle by which the arc end backs off from the seam; reaching the half angle
  // would leave no arc.
  if ((k.outerNotched && std::asin(std::min(1.0, sa / rO)) >= half) ||
      (k.innerNotched && std::asin(std::min(1.0, sa / rI)) >= half))
    throw KernelError("搭接太大：弧端后退超过该片半跨角，请减小搭接或减少分份数");
  // A point rho along the seam and moved d inward stays on its side of the bisector only while d ≤
  // tan(half)·rho. The outer fold corner at yOut − fold, offset sa, must meet that, within
  // LAND_SLACK.
  if (k.outerNotched && std::tan(half) * (k.yOut - fold) + LAND_SLACK < sa)
    throw KernelError("圆环料宽不足：搭接使外圈直剪搬边越过该片分角中线，请减小搭接或减少分份数");
  // Same test for the inner fold corner, which lies fold further out, at yIn + fold.
  if (k.innerNotched && std::tan(half) * (k.yIn + fold) + LAND_SLACK < sa)
    throw KernelError("圆环料宽不足：搭接使内圈直剪搬边越过该片分角中线，请减小搭接或减少分份数");
  // The seam stretch left between the outer and inner bevels runs from landIn to landOut, so it
  // must have positive length.
  if (landOut <= landIn)
    throw KernelError("圆环径向料宽不足以容纳直剪搬边与斜切，两端的坡口会在分缝上连起来");
}

}  // namespace

// ---- valve box ---------------------------------------------------------------------

ValveSqModel calcValveSq(const ValveSqInput& in) {
  // With C = 100π, H = 0 and ts = tb = 0: D = 100, capR = 50, capH = 100, quarter ≈ 78.54, yc = 0,
  // corner = 50, top = 50 and band ≈ 178.54.
  ValveSqModel m;
  m.D = in.C / PI;
  const double r = m.D / 2;
  m.capH = m.D + in.H + in.tb;
  m.capR = r + in.ts;
  m.quarter = m.capR * PI / 2;
  // Arc centre height is the side insulation minus the bottom insulation.
  m.yc = in.ts - in.tb;
  // Net height minus net radius keeps the cap's arc tangent point at the
  // band's arc start also when bottom and side insulation differ.
  m.corner = m.capH - m.capR;
  m.top = m.yc + m.corner;
  // The allowance a is added at both ends of the height but only once to the radius.
  m.capHa = m.capH + 2 * in.a;
  m.capRa = m.capR + in.a;
  // The band length is the cap's straight height plus one quarter arc.
  m.band = m.capH + m.quarter;
  return m;
}

BandPlate bandPlate(const BandPlateInput& in) {
  // Net length plus a lap at each end, by net width plus sk along each long edge.
  const double X = in.Ln + 2 * in.lap, Y = in.Wb + 2 * in.sk;
  // Corner notches are cut only when both lap and B are positive; otherwise the ends are plain
  // straight edges.
  const bool corners = in.lap > 0 && in.B > 0;
  // g is how much further along the end the bevel reaches past B.
  const double g = in.lap * BEVEL_SLOPE;
  // Validated before hw is computed, because hw takes tan of the angle.
  checkMarkerNotch(in.md, in.ma);
  // Half-width of a V notch is the depth times tan of half the angle; md = 5 at 60° gives about
  // 2.89.
  const double hw = in.md > 0 ? in.md * std::tan(in.ma * RAD / 2) : 0;
  const std::vector<double> xs = in.md > 0 ? markerPositions(in, X, Y, hw) : std::vector<double>{};
  // The bottom and top corner notches each take B + g of the end, so together they must stay under
  // Y.
  if (corners && in.B + g >= Y / 2) throw KernelError("角豁口加斜切超过带板宽的一半，两头的豁口会连上");

  const double lap = in.lap, B = in.B, md = in.md;
  Polyline P;
  // The outline starts at the bottom left and runs along the bottom edge with upward V notches. It
  // goes up the right end, back along the top with downward notches in reverse order, then down
  // the left end.
  P.push_back(corners ? Pt{lap, 0} : Pt{0, 0});
  for (double x : xs) append(P, {{x - hw, 0}, {x, md}, {x + hw, 0}});
  if (corners)
    append(P, {{X - lap, 0}, {X - lap, B}, {X, B + g}, {X, Y - B - g}, {X - lap, Y - B}, {X - lap, Y}});
  else
    append(P, {{X, 0}, {X, Y}});
  for (auto it = xs.rbegin(); it != xs.rend(); ++it) append(P, {{*it + hw, Y}, {*it, Y - md}, {*it - hw, Y}});
  if (corners)
    append(P, {{lap, Y}, {lap, Y - B}, {0, Y - B - g}, {0, B + g}, {lap, B}});
  else
    P.push_back({0, Y});
  // The outline is closed without repeating its first point; dedupe drops consecutive coincident
  // points.
  return {X, Y, dedupe(P)};
}

HalfPlate halfPlate(const HalfPlateInput& in) {
  const double R0 = in.w0, Ra = in.w0 + in.a, a = in.a, top = in.top, yc = in.yc, lap = in.lap;
  // Where the 45° line from the net bottom point meets the allowance circle.
  const double u = (-R0 + std::sqrt(std::max(0.0, 2 * Ra * Ra - R0 * R0))) / 2;
  const double groove = in.groove;
  if (!std::isfinite(groove) || groove < 0) throw KernelError("对口坡口斜切长度无效");
  // The seam edge at x = −lap spans top − yc + R0 vertically and loses groove at each end, so two
  // grooves must fit inside it.
  if (2 * groove >= top - yc + R0) throw KernelError("对口坡口斜切过长，上下两处坡口会在缝边相连");

  // Start on the lap edge, bevel up to the top of the net seam, then rise through the top
  // allowance.
  Polyline P{{-lap, top - groove}, {0, top}, {0, top + a}};
  if (a > 0)
    append(P, {{in.w0 - a, top + a}, {in.w0 + a, top - a}});  // one cut through the top corner
  else
    P.push_back({in.w0, top});
  // Down the side allowance to where the arc starts, at angle 0 about (0, yc).
  P.push_back({Ra, yc});
  // The arc ends where the 45° line meets the allowance circle, or at the net bottom point when
  // there is no allowance.
  const Pt e = a > 0 ? Pt{u, yc - (R0 + u)} : Pt{0, yc - R0};
  const double aEnd = std::atan2(e[1] - yc, e[0]);
  // Fewer than one step leaves no interior point (and no reversed range to copy).
  Polyline arc = arcPoints({0, yc}, Ra, 0, aEnd, std::max(1, in.N));
  // The first arc point repeats (Ra, yc), and the last is replaced by the exact e.
  P.insert(P.end(), arc.begin() + 1, arc.end() - 1);
  P.push_back(e);
  // Back along the bottom to the centre line, up the remaining allowance to the net bottom, then
  // the lower groove bevel to the lap edge. With a = 0 the first two points coincide and dedupe
  // merges them.
  append(P, {{0, yc - (R0 + u)}, {0, yc - R0}, {-lap, yc - R0 + groove}});

  HalfPlate out;
  out.outline = dedupe(P);
  // Reflecting in x flips the winding, so the order is reversed first to keep the mirrored outline
  // turning the same way as the original.
  out.mirrored.assign(out.outline.rbegin(), out.outline.rend());
  for (Pt& p : out.mirrored) p[0] = -p[0];
  return out;
}

ValveBoxParts valveBoxParts(const ValveBoxInput& in) {
  const ValveSqModel& m = in.m;
  ValveBoxParts out;
  const double w0 = m.capR;
  out.arc2 = m.band - m.quarter;  // the roll start, a quarter arc from the band's far end
  // Markers sit at w0 and arc2. The first band gets depth 0, so its marks are never cut; the
  // second band is the same input with the requested depth.
  BandPlateInput band{m.band, in.L, in.lap, in.sk, in.B, {w0, out.arc2}, 0, in.ma};
  out.bandManual = bandPlate(band);
  band.md = in.md;
  out.bandAuto = bandPlate(band);
  HalfPlateInput plate;
  plate.w0 = w0, plate.top = m.top, plate.yc = m.yc, plate.a = in.a, plate.lap = in.lap,
  plate.groove = in.groove;
  out.plate = halfPlate(plate);
  out.pb = bboxOf(out.plate.outline);
  // Net end-plate shape: the top edge, the straight side, then a quarter arc from angle 0 down to
  // −π/2 about (0, yc).
  out.net = {{0, m.top}, {w0, m.top}, {w0, m.yc}};
  append(out.net, arcPoints({0, m.yc}, w0, 0, -PI / 2, VALVE_NET_ARC_STEPS));
  return out;
}

// ---- round flange box ------------------------------------------------------------------

FlangeModel calcFlange(const FlangeInput& in) { return {in.C / (2 * PI) + in.t}; }

FlangeSector flangeSector(const FlangeSectorInput& in) {
  const int N = in.N;
  // Each of the n sectors spans base; the outline is symmetric about the x axis, from −half to
  // half.
  const double base = 2 * PI / in.n, half = base / 2;
  const double rO = in.ro + in.outer;
  // Inner radius after the inner allowance; at or below zero, the piece becomes a disc that runs
  // to the centre.
  const double innerCut = std::max(0.0, in.ri - in.inner);
  const bool disc = !(innerCut > 0);
  const double rI = disc ? 0 : innerCut;
  const double sa = std::max(0.0, in.seam);
  if (!std::isfinite(in.fold) || in.fold < 0) throw KernelError("直剪搬边长度无效");
  if (!std::isfinite(in.bevel) || in.bevel < 0) throw KernelError("斜切长度无效");
  const double fold = in.fold, bevel = in.bevel;

  // An allowance of 0 leaves that side's arc running to the seam line, butting flat.
  SectorSides k{disc, sa > 0 && in.outer > 0, sa > 0 && in.inner > 0 && !disc,
                std::sqrt(std::max(0.0, rO * rO - sa * sa)), std::sqrt(std::max(0.0, rI * rI - sa * sa))};
  // A notched outer side stops its fold and bevel at yOut − fold − bevel; otherwise the seam
  // reaches rO. For example, rO = 500, sa = 30, fold = 20 and bevel = 10 give yOut ≈ 499.10 and
  // landOut ≈ 469.10.
  const double landOut = k.outerNotched ? k.yOut - fold - bevel : rO;
  // The inner end mirrors this: yIn + fold + bevel when notched, rI when unnotched, and 0 for a
  // disc.
  const double landIn = disc ? 0 : k.innerNotched ? k.yIn + fold + bevel : rI;
  // Checked before any point is built, so a piece that does not fit throws instead of yielding a
  // crossed outline.
  checkSectorFits(k, sa, rO, rI, half, fold, landOut, landIn);

  // The arc ends back off by asin(sa/r), which puts them on the line offset sa from the seam, at
  // distance yOut or yIn along it.
  const double thO = k.outerNotched ? std::asin(std::min(1.0, sa / rO)) : 0;
  const double thI = k.innerNotched ? std::asin(std::min(1.0, sa / rI)) : 0;
  // The outer arc runs counter-clockwise, then the upper seam (s = 1) inward, the inner arc
  // (clockwise) or the centre, and the lower seam (s = −1) outward, closing the loop.
  Polyline P = arcPoints({0, 0}, rO, -(half - thO), half - thO, N);
  // A straight fold cut along the offset line to yOut − fold, then the bevel down onto the seam at
  // landOut.
  if (k.outerNotched) append(P, {seamPoint(half, 1, k.yOut - fold, sa), seamPoint(half, 1, landOut, 0)});
  if (k.innerNotched) append(P, {seamPoint(half, 1, landIn, 0), seamPoint(half, 1, k.yIn + fold, sa)});
  if (disc)
    P.push_back({0, 0});
  else
    append(P, arcPoints({0, 0}, rI, half - thI, -(half - thI), N));
  if (k.innerNotched) append(P, {seamPoint(half, -1, k.yIn + fold, sa), seamPoint(half, -1, landIn, 0)});
  if (k.outerNotched) append(P, {seamPoint(half, -1, landOut, 0), seamPoint(half, -1, k.yOut - fold, sa)});

  FlangeSector out;
  out.outline = dedupe(P);
  // Each notched side adds two points per seam, so one seam carries k1 points.
  const int k1 = 2 * (int(k.outerNotched) + int(k.innerNotched));
  // Expected count: N + 1 points per arc, plus the centre for a disc, plus k1 on each seam.
  const size_t whole = disc ? size_t(N + 2 + 2 * k1) : size_t(2 * N + 2 + 2 * k1);
  // Arc indices are only exact when no point was dropped as a duplicate.
  if (out.outline.size() == whole) {
    out.arcs.push_back({{0, 0}, rO, -(half - thO), half - thO, 0, N});
    // Inner arc indices start after the N + 1 outer points and the k1 upper-seam points.
    if (!disc) out.arcs.push_back({{0, 0}, rI, half - thI, -(half - thI), N + 1 + k1, 2 * N + 1 + k1});
  }
  // Net arcs at the radii before allowances.
  out.netOuter = arcPoints({0, 0}, in.ro, -half, half, N);
  if (!disc) out.netInner = arcPoints({0, 0}, in.ri, half, -half, N);
  // The uncut seam stretch on each side, from landIn to landOut; boxPlatesFlatGeometry draws these
  // as bend lines.
  for (int s : {-1, 1})
    out.seamLines.push_back({seamPoint(half, s, landIn, 0), seamPoint(half, s, landOut, 0)});
  out.rO = rO, out.rI = rI, out.angle = base, out.seam = sa, out.fold = fold, out.bevel = bevel;
  // The height of the outline's bounding box, which is its extent across the bisector.
  out.chord = bboxOf(out.outline).h;
  out.landOut = landOut, out.landIn = landIn;
  return out;
}

FlangeBoxParts flangeBoxParts(const FlangeBoxInput& in) {
  FlangeBoxParts out;
  // The same radius that calcFlange gives.
  out.m = {in.C / (2 * PI) + in.t};
  out.ri = in.Ci / (2 * PI);
  FlangeSectorInput s;
  s.ro = out.m.r, s.ri = out.ri, s.outer = in.a, s.inner = in.ai, s.n = in.n;
  s.seam = in.lap, s.fold = in.fold, s.bevel = in.bevel;
  out.plate = flangeSector(s);
  // One band per sector, as long as the arc 2πr/n. It has no marks and depth 0; the angle of 10
  // only has to pass checkMarkerNotch.
  out.band = bandPlate({2 * PI * out.m.r / in.n, in.L, in.lap, in.sk, in.B, {}, 0, 10});
  // Radial width of the cut sector, and its chord.
  out.sector = {out.plate.rO - out.plate.rI, out.plate.chord};
  out.partDivisionCount = in.n;
  return out;
}

// ---- plate layout --------------------------------------------------------------------

EndPlate endPlateOf(const HalfPlate& plate) { return {plate.outline, plate.mirrored, {}, {}}; }
// Flange sectors have no mirrored copy but carry their arc spans and seam lines.
EndPlate endPlateOf(const FlangeSector& plate) {
  return {plate.outline, std::nullopt, plate.arcs, plate.seamLines};
}

// Output y is the negative of input y. The band keeps its own x, with its bottom edge on y = 0.
Records boxPlatesFlatGeometry(const BandPlate& band, const EndPlate& plate,
                              const std::optional<PlateLayoutOptions>& options) {
  const BBox pb = bboxOf(plate.outline);
  const double X = band.X, Y = band.Y;
  const double gap = std::max(PLATE_GAP_OF_WIDTH * Y, MIN_PLATE_GAP);
  const double sp = SPREAD_FACTOR * std::max(X, pb.w + Y);
  // After negation in F, the plate's top edge y = pb.y1 maps to y = gap.
  const double oy = -gap - pb.y1;
  // The end plate sits below the band, its top gap below the band's lower edge.
  auto F = [&](Pt p) { return Pt{p[0] - pb.x0, -(p[1] + oy)}; };
  auto mapped = [](const Polyline& P, auto f) {
    Polyline out;
    for (const Pt& p : P) out.push_back(f(p));
    return out;
  };

  Records cut;
  cut.push_back({"cut", true, mapped(band.outline, [](Pt p) { return Pt{p[0], -p[1]}; }), {}, {}});
  DrawingRecord placed{"cut", true, mapped(plate.outline, F), {}, {}};
  if (!plate.arcs.empty()) {
    // The centre moves with the plate, so the arc points stay on their circle.
    std::vector<ArcSpan> arcs;
    // Negating y mirrors angles, so the start and end angles flip sign; point indices stay the
    // same because the outline order is unchanged.
    for (const ArcSpan& a : plate.arcs) arcs.push_back({F(a.c), a.r, -a.a0, -a.a1, a.i0, a.i1});
    placed.arcs = arcs;
  }
  cut.push_back(placed);
  if (plate.mirrored) {
    // Shifts the mirrored plate so its left edge lands at pb.w + 0.16·sp, clear of the first
    // plate, which spans 0 to pb.w.
    const double mx = pb.w + MIRROR_GAP_OF_SPREAD * sp - bboxOf(*plate.mirrored).x0;
    cut.push_back({"cut",
                   true,
                   mapped(*plate.mirrored,
                          [&](Pt p) {
                            return Pt{p[0] + mx, -(p[1] + oy)};
                          }),
                   {},
                   {}});
  }
  // Without options, only the cut outlines are returned.
  if (!options) return cut;

  auto bend = [](Polyline p) { return DrawingRecord{"bend", false, std::move(p), {}, {}}; };
  // Bend lines sk in from each long edge of the band, in the negated coordinates.
  cut.push_back(bend({{0, -options->sk}, {X, -options->sk}}));
  cut.push_back(bend({{0, -(Y - options->sk)}, {X, -(Y - options->sk)}}));
  // Cross bends at each given position, measured from the net edge that lies lap in from the
  // band's left end.
  for (double at : options->bends) cut.push_back(bend({{options->lap + at, 0}, {options->lap + at, -Y}}));
  // Seam lines move with the end plate through the same mapping F.
  for (const Polyline& line : plate.seamLines) cut.push_back(bend(mapped(line, F)));
  return cut;
}

}  // namespace sm::kernel
