// Elbow page outlines and whole sets: a developed page (half page, edge page
// or racetrack heart page) as closed cutting outlines with seam laps, and the
// whole set of a round elbow laid on one strip, edge page 1 at the bottom.
// Pages run along x (0 to the strip length L), centre line on y = 0, heights
// drawn with negative y.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sheetmetal/kernel/common.hpp"
#include "sheetmetal/kernel/elbow.hpp"

namespace sm::kernel {

// Thrown when a page's upper edge would pass below its lower edge.
inline constexpr const char* NEGATIVE_PAGE_HEIGHT =
    "展开页高出现负数，轮廓会自相交叉，无法下料：请检查内弧减量、截短量或弯头尺寸";

// One developed elbow page.
struct ProfileSpec {
  std::vector<double> pos;                // generator x positions, 0 to L
  std::vector<int> idx;                   // station index per generator
  std::vector<double> hi;                 // height above the centre line per station
  std::optional<std::vector<double>> lo;  // height below it per station (heart pages)
  std::optional<double> botDrop;          // straight bottom edge below the centre line
  double endLap = 0;                      // seam lap beyond both ends
};

struct PageOutline {
  double L = 0;
  int n = 0;
  Polyline top, bot;
  double endLap = 0, drop = 0, left = 0, right = 0;
  std::vector<Polyline> cuts;   // closed outlines
  std::vector<Polyline> bends;  // the laps' net lines, two points each
};

PageOutline profileFlatGeometry(const ProfileSpec& spec);

// ---- whole set ---------------------------------------------------------------------
struct ElbowSetPage {
  int i = 0, ph = 0;
  std::string name;
  std::vector<double> T, B;  // heights above and below the centre line per generator
  double c = 0;              // centre line's y (y up)
  std::vector<double> top, bot;
};

struct ElbowSetJoint {
  bool shared = false;
  double gap = 0;
};

struct ElbowSetMeasurement {
  std::string name;
  bool alternateSeam = false;
  double maxHeight = 0, minHeight = 0, offset = 0;
};

struct ElbowSet {
  std::vector<ElbowSetPage> pages;
  std::vector<ElbowSetJoint> joints;
  std::vector<ElbowSetMeasurement> measurements;
  bool allShared = false;
  double pageGap = 0;
  std::vector<double> xs;
  double y0 = 0, y1 = 0, len = 0, W = 0;
};

struct ElbowSetParams {
  std::vector<double> top, bot;  // per station 0 ... n/2
  int n = 12;
  int P = 2;
  double pitch = 0;
  double edge = 0;  // straight band on the outer end of each edge page
  double gap = 0;
};

ElbowSet elbowSet(const ElbowSetParams& p);
Records elbowSetFlatGeometry(const ElbowSet& set, int n, double seam);
Records elbowSetBendGeometry(const ElbowSet& set, double seam);

// ---- sheet patterns ------------------------------------------------------------------
struct ElbowFigureOptions {
  std::optional<double> r, C, Cb, ext;
  double seam = 0;
  std::vector<double> pos, hi;            // per generator
  std::optional<std::vector<double>> lo;  // per generator (heart pages)
  ProfileSpec prof;
};

struct SheetPattern {
  ProfileSpec profile;
  ElbowFigureOptions figureOptions;
  double cutWidth = 0;
  ElbowSet set;
  std::optional<Records> cutGeo, nestingGeo;  // whole-set view only
};

struct SheetPatternParams {
  ElbowModel m;
  int n = 12;
  int P = 2;
  double C = 0, seam = 0, edge = 0, gap = 0;
  bool whole = false;
  std::vector<double> half, top, bot;  // per station
};

SheetPattern elbowSheetPattern(const SheetPatternParams& p);

using VariantModel = std::variant<DoorModel, Cold12Model, Cold16Model>;

struct VariantPattern {
  std::string kind;  // "elbow" or "stadium"
  ElbowFigureOptions options;
  double cutWidth = 0;
};

struct VariantPatternParams {
  VariantModel m;
  std::string variant;  // "door", "cold12", "cold16"
  std::string mode;     // "edge", "link", "center" ...
  double C = 0, seam = 0;
};

VariantPattern elbowVariantPattern(const VariantPatternParams& p);
Records elbowVariantCutPiece(const VariantModel& m, const std::string& variant, const std::string& mode,
                             double C, double seam);

}  // namespace sm::kernel
