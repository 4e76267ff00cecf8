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

#include "sheetmetal/kernel/head.hpp"
#include "sheetmetal/kernel/reducer.hpp"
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

// Cylinder strip: flat rows (x, 0, 0), (x, h, 0); formed round the z axis.
std::pair<Rows3, Rows3> tubeRows(double r, double C, const std::vector<double>& xs,
                                 const std::vector<double>& hs);
// An elbow half page (heights above its centre line) rolled into its tube.
std::string elbowSolid(const std::vector<double>& pos, const std::vector<double>& heights, double tau,
                       const View& v);

// ---- heads (roll_head.cpp) ----------------------------------------------------------------
inline constexpr int MAX_DRAWN_GORES = 120;
// The whole head: at most 120 gores, evenly picked; with a cut page its nodes
// follow the page (trimmed pole, big-end extension as a cylinder).
std::vector<PolyFace> goreFaces(const sm::kernel::GoreModel& g, const sm::kernel::HeadCut* page, double tau,
                                int gores);
std::string goreSolid(const sm::kernel::GoreModel& g, const sm::kernel::HeadCut* page, double tau, int gores,
                      const View& v);

}  // namespace sm::drawing
