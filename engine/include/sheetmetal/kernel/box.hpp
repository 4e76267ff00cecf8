// Valve and flange boxes: the socket band plate shared with the lug box, the
// valve box's cap and half end plate, the round flange box's ring sector, and
// the layout that draws a band and an end plate together.
#pragma once

#include <optional>
#include <vector>

#include "sheetmetal/kernel/common.hpp"

namespace sm::kernel {

// Rise per unit run of the butt-joint bevel (about 25.64°).
inline constexpr double BEVEL_SLOPE = 12.0 / 25.0;

// ---- valve box -----------------------------------------------------------------
struct ValveSqInput {
  double C = 0, tb = 0, H = 0, ts = 0, a = 0;
};

struct ValveSqModel {
  double D = 0, capH = 0, capHa = 0, capR = 0, capRa = 0, corner = 0, yc = 0, top = 0, quarter = 0, band = 0;
};

ValveSqModel calcValveSq(const ValveSqInput& in);

// ---- band plate ------------------------------------------------------------------
struct BandPlateInput {
  double Ln = 0, Wb = 0, lap = 0, sk = 0, B = 0;
  std::vector<double> marks;  // from the net start
  double md = 0, ma = 10;     // marker notch depth (0: none) and opening angle in degrees
};

// Outline y grows with the width, counter-clockwise in a y-up frame.
struct BandPlate {
  double X = 0, Y = 0;
  Polyline outline;
};

BandPlate bandPlate(const BandPlateInput& in);

// ---- half end plate ----------------------------------------------------------------
struct HalfPlateInput {
  double w0 = 0, top = 0, yc = 0, a = 0, lap = 0;
  int N = 40;
  double groove = 0;
};

// The right half: seam on x = 0, lap on the negative side.
struct HalfPlate {
  Polyline outline;
  Polyline mirrored;
};

HalfPlate halfPlate(const HalfPlateInput& in);

struct ValveBoxInput {
  ValveSqModel m;
  double a = 0, L = 0, lap = 0, sk = 0, B = 0, md = 0, ma = 10, groove = 0;
};

struct ValveBoxParts {
  double arc2 = 0;
  BandPlate bandManual, bandAuto;
  HalfPlate plate;
  BBox pb{};
  Polyline net;
};

ValveBoxParts valveBoxParts(const ValveBoxInput& in);

// ---- round flange box ----------------------------------------------------------------
struct FlangeInput {
  double C = 0, t = 0, a = 0;
};
struct FlangeModel {
  double r = 0;
};
FlangeModel calcFlange(const FlangeInput& in);

struct FlangeSectorInput {
  double ro = 0, ri = 0, outer = 0, inner = 0;
  int n = 2, N = 24;
  double seam = 0, fold = 0, bevel = 0;
};

// Bisector on +x, ring centre at the origin.
struct FlangeSector {
  Polyline outline;
  std::vector<ArcSpan> arcs;  // empty when a point was dropped as a duplicate
  Polyline netOuter, netInner;
  std::vector<Polyline> seamLines;
  double rO = 0, rI = 0, angle = 0, seam = 0, fold = 0, bevel = 0, chord = 0, landOut = 0, landIn = 0;
};

FlangeSector flangeSector(const FlangeSectorInput& in);

struct FlangeBoxInput {
  double C = 0, Ci = 0, t = 0, a = 0, ai = 0;
  int n = 2;
  double L = 0, lap = 0, sk = 0, B = 0, fold = 0, bevel = 0;
};

struct FlangeSectorMeasures {
  double radialW = 0, chord = 0;
};

struct FlangeBoxParts {
  FlangeModel m;
  double ri = 0;
  BandPlate band;
  FlangeSector plate;
  FlangeSectorMeasures sector;
  int partDivisionCount = 0;
};

FlangeBoxParts flangeBoxParts(const FlangeBoxInput& in);

// ---- plate layout ------------------------------------------------------------------
struct PlateLayoutOptions {
  double lap = 0, sk = 0;
  std::vector<double> bends;  // fold positions along the band from its net start
};

// What the layout needs of an end plate, whichever box it belongs to.
struct EndPlate {
  Polyline outline;
  std::optional<Polyline> mirrored;
  std::vector<ArcSpan> arcs;
  std::vector<Polyline> seamLines;
};
EndPlate endPlateOf(const HalfPlate& plate);
EndPlate endPlateOf(const FlangeSector& plate);

Records boxPlatesFlatGeometry(const BandPlate& band, const EndPlate& plate,
                              const std::optional<PlateLayoutOptions>& options);
inline Records boxPlatesFlatGeometry(const BandPlate& band, const HalfPlate& plate,
                                     const std::optional<PlateLayoutOptions>& options) {
  return boxPlatesFlatGeometry(band, endPlateOf(plate), options);
}
inline Records boxPlatesFlatGeometry(const BandPlate& band, const FlangeSector& plate,
                                     const std::optional<PlateLayoutOptions>& options) {
  return boxPlatesFlatGeometry(band, endPlateOf(plate), options);
}

}  // namespace sm::kernel
