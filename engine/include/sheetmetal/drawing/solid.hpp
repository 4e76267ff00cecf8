// The rolled three-dimensional view: a flat development rolled or folded into
// its formed part, projected under the page's view angles, shaded by a fixed
// light and drawn far to near into a square frame.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sheetmetal/kernel/box.hpp"
#include "sheetmetal/kernel/head.hpp"
#include "sheetmetal/kernel/lugbox.hpp"
#include "sheetmetal/kernel/plate.hpp"
#include "sheetmetal/kernel/profile.hpp"
#include "sheetmetal/kernel/reducer.hpp"
#include "sheetmetal/kernel/sq2r.hpp"
#include "sheetmetal/kernel/tee.hpp"

namespace sm::drawing {

using P3 = std::array<double, 3>;
using Rows3 = std::vector<std::vector<P3>>;
using Line3 = std::vector<P3>;

// Yaw and elevation in radians; the elevation goes through elClamp.
struct View {
  double yaw = -0.62, el = 0.30;
};
inline constexpr View ROT0{};

// 0.10 to 0.52; a non-finite elevation falls back to the default 0.30.
double elClamp(double el);

struct PolyFace {
  std::vector<P3> p;
  double k = 1;  // opacity factor
};
struct Edge3 {
  Line3 p;
  bool closed = false;
};

struct SolidOpt {
  std::function<bool(size_t i, size_t j)> skip;  // grid cells left out
  std::vector<PolyFace> polys;
  std::vector<std::vector<P3>> faces;              // drawn at a fixed opacity
  std::optional<std::vector<size_t>> outlineRows;  // default: first and last row
  bool seg = false;                                // every grid column as a generator line
  bool noBoundary = false;                         // no marked first and last column
  std::vector<Line3> thin;
  std::vector<Edge3> edges;
  std::vector<Line3> lines;
};

// Screen point and depth of a model point under a view.
struct Projected {
  double x, y, depth;
};
Projected project(const P3& p, const View& v);

// The frame of a model: [x, y, side, side].
std::array<double, 4> solidFrame(const Rows3& rows, const SolidOpt& o, const View& v);

std::string solid(const Rows3& rows, const SolidOpt& o, const View& v);

// A model ready to draw: grid rows and everything else solid takes.
struct Mesh {
  Rows3 rows;
  SolidOpt opt;
};
std::string solid(const Mesh& m, const View& v);

P3 lerp3(const P3& flat, const P3& formed, double tau);
Rows3 morphRows(const Rows3& flat, const Rows3& formed, double tau);

// ---- cone family (roll_sector.cpp) --------------------------------------------------
// rings: rows of [rho, phi] (development radius and angle). Lengths are kept at
// every tau: ring rho stays at rho from the apex and keeps its arc lengths.
Rows3 coneMesh(const std::vector<std::vector<std::array<double, 2>>>& rings, double fullAngle, double tau,
               std::optional<double> span = std::nullopt);

// An allowance sector rolled into its cone; stations: angles drawn as thin lines.
std::string sectorSolid(const sm::kernel::SectorPiece& piece, double fullAngle, double tau, double span,
                        const std::vector<double>& stations, const View& v);

// ---- tubes (roll_tee.cpp) ---------------------------------------------------------------
using Surface = std::function<P3(double psi, double y)>;
// The flat place of (x, y): on the tube's tangent plane at its middle
// generator, so the sheet rolls up without turning over.
std::function<P3(double x, double y)> tubeMorph(const Surface& pt, double C);

// Branch tube rows (5 rows from the free end to the cut) blended at tau.
Rows3 teeBranchRows(const sm::kernel::TeePiece& pc, const Surface& pt, const std::vector<double>& xs,
                    double tau);
// The branch rolled onto its main pipe (drawn once nearly formed).
std::string teeSolid(const sm::kernel::TeePiece& pc, const sm::kernel::TeeSurf& surf,
                     const std::vector<double>& xs, double tau, const View& v);
// A plain pipe of circumference C standing on its free end: a mitred pipe's
// surface, without a main pipe.
sm::kernel::TeeSurf straightPipe(double C);

// ---- heads (roll_head.cpp) ----------------------------------------------------------------
inline constexpr int MAX_DRAWN_GORES = 120;
// The whole head: at most 120 gores, evenly picked; with a cut page its nodes
// follow the page (trimmed pole, big-end extension as a cylinder).
std::vector<PolyFace> goreFaces(const sm::kernel::GoreModel& g, const sm::kernel::HeadCut* page, double tau,
                                int gores);
std::string goreSolid(const sm::kernel::GoreModel& g, const sm::kernel::HeadCut* page, double tau, int gores,
                      const View& v);

// ---- elbows (roll_elbow.cpp) ------------------------------------------------------------
// Cylinder strip: flat rows (x, 0, 0), (x, h, 0); formed round the z axis.
std::pair<Rows3, Rows3> tubeRows(double r, double C, const std::vector<double>& xs,
                                 const std::vector<double>& hs);
// A half page or edge page rolled into its round tube.
Mesh elbowMesh(const sm::kernel::ElbowFigureOptions& o, double tau);
// Point [x, y] at arc length s round a racetrack section; s = 0 is the middle
// of the top straight.
std::array<double, 2> stadiumPt(double r, double ext, double s);
// A heart page rolled round its racetrack section.
Mesh stadiumMesh(const sm::kernel::ElbowFigureOptions& o, double tau);
struct ElbowAxis {
  double R = 0, rho = 0, th = 0;  // centre radius, tube radius, half-page angle
  int n = 12;
};
// The whole elbow: every page of the set on its own straight piece of tube,
// the end pages running on as straight tails.
std::vector<PolyFace> elbowSetFaces(const sm::kernel::ElbowSet& set, const ElbowAxis& ax, double tau);

// ---- triangulated reducer (roll_tri.cpp) ---------------------------------------------------
Mesh triMesh(const sm::kernel::TriModel& m, const sm::kernel::Allowances& a, const sm::kernel::TriFlat& flat,
             double tau);

// ---- square-to-round (roll_sq2r.cpp) -------------------------------------------------------
// Every piece from its place in the flat layout to its place in the transition.
Mesh sqPiecesMesh(const sm::kernel::SqDevelopment& dev, const sm::kernel::SqFlatGeometry& flat, double tau);

// Boxes on a pipe: a section point (x, y), y toward the roof, at distance d
// along the pipe; the roof stays on top in the view.
inline P3 onSection(double x, double y, double d) { return {x, d, y}; }

// ---- valve and flange boxes (roll_box.cpp) ---------------------------------------------------
struct ValveBoxOpt {
  double R = 0, L = 0;
  std::optional<double> top;  // roof height; none for the round flange box
  double yc = 0, innerR = 0, a = 0;
  std::optional<int> partDivisionCount;  // sectors of the flange box
  double X = 0, lap = 0, sk = 0;         // band length, its end lap, socket allowance
};
Mesh valveBoxMesh(const ValveBoxOpt& o, double tau);

// ---- lug box (roll_lugbox.cpp) -------------------------------------------------------------------
Mesh earMesh(const sm::kernel::EarBoxModel& m);

// ---- folded barrel (roll_barrel.cpp) -----------------------------------------------------------
Mesh barrelMesh(const sm::kernel::BoxSheet& bx, double lapW, double lapL, double tau);

}  // namespace sm::drawing
