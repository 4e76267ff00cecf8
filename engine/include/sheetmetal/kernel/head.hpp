// Dished heads clad with gores: one gore from the head's circumference and
// rise, and its cutting page (small end trimmed for the inner circle, big end
// extended, rows of fastening holes). Lengths in the caller's unit.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "sheetmetal/kernel/common.hpp"

namespace sm::kernel {

// Thrown when a gore's half width would fall below zero (small end narrowed
// more than its allowance): its outline would cross itself.
inline constexpr const char* NEGATIVE_GORE_WIDTH =
    "封头瓣宽出现负数，轮廓会自相交叉，无法下料：请检查小头改小量和口";

struct HeadNode {
  double x = 0, y = 0;  // radius and height on the meridian
};

struct HeadParams {
  double C = 0, rise = 0;
  int gores = 3, segs = 12;
  double hole = 0, edge = 0, stretch = 0;
  std::optional<int> sf;  // compensate only the first sf segments (none: all)
  double narrow = 0;
};

struct GoreModel {
  double R = 0, h = 0;
  std::vector<HeadNode> pts;
  std::vector<double> seg, acc, fromS, w;
  double total = 0;
  std::optional<double> holeCut;  // null: the inner circle is larger than the rim
  double bigW = 0, bigNet = 0, holeW = 0, smallW = 0;
  int gores = 0;
};

struct HoleRow {
  int k = 0;     // number from 1
  double d = 0;  // distance from the big end
  double x = 0;  // distance from the pole
  double w = 0;  // half width there
  double y = 0;  // hole centre's distance from the centre line
  bool ok = false;
  int mid = 0;  // 1 for the centred hole near the small end
};

struct HeadCutParams {
  double ext = 0, hd = 0;
  int hn = 0;
  double gap = 0, tip = 0;
};

struct HeadCut {
  double tot = 0;
  std::optional<double> cut;  // the gore's holeCut
  double Lrem = 0, s = 0;
  std::vector<HoleRow> rows, holes;
  Polyline outline;  // gore coordinates, x from the pole
  std::function<double(double)> wAt;
  double cutW = 0, bigW = 0, ext = 0, tip = 0;
};

struct HeadFlatOptions {
  bool cutView = false, holes = false;
  double hd = 0;
};

GoreModel calcHead(const HeadParams& p);
HeadCut headCut(const GoreModel& gore, const HeadCutParams& p);
Records headFlatGeometry(const GoreModel& gore, const HeadCut& page, const HeadFlatOptions& o);

}  // namespace sm::kernel
