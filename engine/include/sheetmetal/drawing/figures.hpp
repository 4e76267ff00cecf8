// The flat component figures: each takes the kernel's model of a component and
// the page's options and answers the SVG markup of its dimensioned pattern.
// Values are written with the page's own formatter (its unit's decimals).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sheetmetal/kernel/box.hpp"
#include "sheetmetal/kernel/head.hpp"
#include "sheetmetal/kernel/lugbox.hpp"
#include "sheetmetal/kernel/plate.hpp"
#include "sheetmetal/kernel/profile.hpp"
#include "sheetmetal/kernel/reducer.hpp"
#include "sheetmetal/kernel/sq2r.hpp"
#include "sheetmetal/kernel/tee.hpp"
#include "sheetmetal/drawing/square_round_plan.hpp"

namespace sm::drawing::fig {

using Fmt = std::function<std::string(double)>;

// ---- tees (fig_tee.cpp) --------------------------------------------------------------
struct TeePieceOpt {
  sm::kernel::TeePiece pc;
  std::vector<int> seq;
  double pitch = 0;
  std::function<std::string(int)> lab;
  bool showCut = true;
  std::string pieceName = "下料件", lowName = "三通长", hName = "下料高";
  std::optional<sm::kernel::TeePieceFlat> flat;
  Fmt f;
};
std::string teePiece(const TeePieceOpt& o);

std::string miterPlane(const sm::kernel::MiterPlane& plate,
                       const std::optional<sm::kernel::MiterPlaneFlat>& flat, const Fmt& f);

// ---- conical sectors (fig_sector.cpp) ---------------------------------------------------
// rows: the page's summary rows of the piece (allowances and material size).
using FigRows = std::vector<std::pair<std::string, std::string>>;
std::string reducer(const sm::kernel::ReducerModel& model, const sm::kernel::ReducerShape& shape,
                    const sm::kernel::SectorPiece& piece, int parts, const FigRows& rows, const Fmt& f);
std::string cone(const sm::kernel::ConeModel& model, const sm::kernel::SectorPiece& piece, int parts,
                 const FigRows& rows, const Fmt& f);
std::string bands(const sm::kernel::BandRow& band, const sm::kernel::SectorPiece& piece, const FigRows& rows,
                  const Fmt& f);
std::string cap(const sm::kernel::CapRing& ring, const sm::kernel::SectorPiece& piece, const FigRows& rows,
                const Fmt& f);

// ---- triangulated reducer (fig_tri.cpp) ---------------------------------------------------
std::string tri(const sm::kernel::TriModel& model, const sm::kernel::Allowances& allow,
                const std::optional<sm::kernel::TriFlat>& flat, int parts, const Fmt& f);

// ---- square-to-round (fig_sq2r.cpp) ------------------------------------------------------
struct SqPiecesOpt {
  bool notch = false;  // notch drawing for the cutter; else the line drawing for hand work
  std::function<std::string(int q, double phi)> name;
  double aSq = 0, aRd = 0, lap = 0, md = 0, ma = 0;
};
std::string sqPieces(const sm::kernel::SqDevelopment& dev, const SqPiecesOpt& o,
                     const std::optional<sm::kernel::SqFlatGeometry>& flat, const Fmt& f);
struct PlanFig {
  double x0 = 0, x1 = 0, W = 0, r = 0, cx = 0;
  std::vector<sm::drawing::PlanLine> lines;
};
std::string sq2r(const PlanFig& plan, const Fmt& f);

// ---- elbows (fig_elbow.cpp) ----------------------------------------------------------------
// An unfolding curve: a half page, an edge page or a heart page, its end lap
// already set to the page's seam lap.
struct ProfileFig {
  sm::kernel::ProfileSpec spec;
  std::string name;
  std::optional<std::string> nameLo, firstName;
  std::function<std::string(int)> label, tag;        // tag may be empty
  std::function<std::optional<FigRows>(int)> extra;  // may be empty
};
std::string profile(const ProfileFig& p, const Fmt& f);
struct ElbowSetFig {
  sm::kernel::ElbowSet set;
  int n = 12;
  double edge = 0, seam = 0;
  std::optional<sm::kernel::Records> cutGeo;
};
std::string elbowSet(const ElbowSetFig& o, const Fmt& f);

// ---- heads (fig_head.cpp) --------------------------------------------------------------------
std::string gore(const sm::kernel::GoreModel& g, int segments, const Fmt& f);
struct GoreCutOpt {
  bool holes = false;
  double hd = 0;
};
std::string goreCut(const sm::kernel::GoreModel& g, const sm::kernel::HeadCut& page, int segments, int gores,
                    const GoreCutOpt& o, const Fmt& f);

// ---- box plates (fig_box_plates.cpp) ----------------------------------------------------------
struct PlateBend {
  double at = 0;
  std::string name;
  bool roll = false;
};
struct RingSector {
  double chord = 0, radialW = 0, rI = 0, rO = 0;
};
// The band plate and end plate of a valve box or round flange box.
struct BoxPlatesOpt {
  sm::kernel::BandPlate band;
  sm::kernel::EndPlate plate;
  double lap = 0, sk = 0, B = 0;
  std::vector<double> layoutBends;  // the fold positions the layout records
  std::vector<PlateBend> bends;
  std::optional<sm::kernel::Polyline> plateNet;
  std::vector<sm::kernel::Polyline> plateNets;
  std::string bandName, plateName;
  FigRows bandRows, plateRows;
  std::string plateHName, plateWName = "堵片宽";
  std::optional<double> plateH, plateW;
  std::string bandCount, plateCount;
  std::optional<RingSector> sector;
};
std::string boxPlates(const BoxPlatesOpt& o, const Fmt& f);

// ---- lug boxes (fig_lugbox.cpp) -------------------------------------------------------------
std::string earBelt(const sm::kernel::EarBoxModel& m, const Fmt& f);
struct EarSockOpt {
  double B = 0, md = 0, ma = 10;
};
std::string earSock(const sm::kernel::EarBoxModel& m, const EarSockOpt& o, const sm::kernel::BandPlate& plate,
                    const Fmt& f);
// outline and fold line as the kernel gives them (no y negation)
std::string earCap(const sm::kernel::EarBoxModel& m, const sm::kernel::Polyline& outline,
                   const sm::kernel::Polyline& face, const Fmt& f);

// ---- barrel sheet (fig_plates.cpp) ---------------------------------------------------------
struct BarrelOpt {
  sm::kernel::BoxSheet bx;
  sm::kernel::BoxNotch m1, m2;  // mouth-end notch as entered, other-end notch
  std::optional<sm::kernel::BoxSheetFlat> flat;
};
std::string box(const BarrelOpt& o, const Fmt& f);

// ---- plates (fig_plates.cpp) -----------------------------------------------------------
std::string positiveCircle(double D, double C, double R, const Fmt& f);
std::string variablePlate(const sm::kernel::VariablePlate& plate, const Fmt& f);
struct TriangleFig {
  double A = 0, B = 0, C = 0, E = 0, F = 0, G = 0;  // sides and angles in degrees
  sm::kernel::Pt vE{}, vF{}, vG{};                  // vertices, y up
};
std::string arbTriangle(const TriangleFig& t, const Fmt& f);

}  // namespace sm::drawing::fig
