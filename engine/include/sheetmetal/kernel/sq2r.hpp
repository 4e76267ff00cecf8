// Square-to-round transitions: hand-layout true lengths (centred and
// eccentric) and the development in 1, 2, 4 or 8 pieces with allowances,
// seam laps, corner notches and marker notches. Circle angles phi are in
// degrees, from +y toward +x on the round end.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sheetmetal/kernel/common.hpp"

namespace sm::kernel {

// One line from a square corner to a circle point: plan offsets and true length.
struct Sq2rLine {
  double phi = 0, dx = 0, dy = 0, len = 0;
};

// calcSq2r: `long_` is the JSON field "long" (a C++ keyword).
struct Sq2rModel {
  double r = 0;
  std::vector<Sq2rLine> pts;    // phi = 0 ... 90
  std::vector<Sq2rLine> long_;  // phi < 45
  std::vector<Sq2rLine> wide;   // phi >= 45, from 90 down
  double hLong = 0, hWide = 0, pitch = 0;
};

struct Sq2rInput {
  double L = 0, W = 0, H = 0, C = 0;
  int n = 20;
};
Sq2rModel calcSq2r(const Sq2rInput& in);

// calcSq2rOff: eccentric transition, always 36 parts.
struct Sq2rOffModel {
  double r = 0, a = 0, b = 0;
  std::array<double, 5> nearLong{}, nearWide{}, farLong{}, farWide{};
  double triLong = 0, triNear = 0, triFar = 0, pitch = 0;
};

struct Sq2rOffInput {
  double L = 0, W = 0, H = 0, C = 0, e = 0;
};
Sq2rOffModel calcSq2rOff(const Sq2rOffInput& in);

// A hull vertex: k "Q" square corner (q = 1..4), "M" seam point on a square
// side, "C" circle point (phi in degrees, div = one of the n division points).
struct SqVertex {
  Pt3 p{};
  std::string k;
  int q = 0;
  double phi = 0;
  bool div = false;
};

// A net edge from ids[i] to ids[i + 1]; a, b are its flat end points.
struct SqEdge {
  int i = 0;
  Pt a{}, b{}, d{}, n{};  // d unit direction, n outward unit normal
  std::string t;          // "s" square, "r" round, "j" seam
  double off = 0;         // allowance on this edge
  int own = 0;            // triangle (index into tl) holding the edge
};

struct SqOutlinePoint {
  Pt p{};
  int own = 0;
  bool notch = false, mark = false, apex = false;
};

// Allowance strip of one edge: net start, net end, offset end, offset start.
struct SqQuad {
  std::array<Pt, 4> f{};
  int own = 0;
  std::string t;
};

// Division line for hand layout: corner q to circle point phi.
struct SqLine {
  int q = 0;
  double phi = 0;
  Pt a{}, b{};
  double len = 0;  // 3-D true length
};

struct SqPiece {
  std::vector<std::array<int, 3>> tl;  // triangles in unfolding order
  std::map<int, Pt> fp;                // flat point by vertex index
  std::vector<int> sq, ci;
  int s0 = 0, s1 = 0;
  std::vector<SqQuad> quads;
  std::vector<int> ids;
  Polyline net;
  std::vector<SqEdge> E;
  int orient = 1;
  int marks = 0;
  std::vector<SqOutlinePoint> outline;
  BBox box{};
  std::vector<SqLine> lines;
};

struct SqCornerNotch {
  int piece = 0;
  Pt at{};
  int q = 0;
  double deg = 0;
  bool overlap = false;
};

struct SqBox {
  double x0 = 0, x1 = 0, W = 0;
};

// sqPieces: map3(piece, triangle index, flat point) and P3(vertex index) are
// callables for the rolled view; they stay inside the engine.
struct SqDevelopment {
  std::vector<SqVertex> V;
  std::vector<SqPiece> pieces;
  std::vector<SqCornerNotch> cornerNotch;
  std::function<Pt3(int, int, Pt)> map3;
  std::function<Pt3(int)> P3;
  int parts = 1;
  SqBox sqBox{};
};

struct SqMark {
  double d = 0, ang = 0;  // depth, opening angle in degrees
};

struct SqPiecesInput {
  double x0 = 0, x1 = 0, W = 0, H = 0, r = 0;
  int n = 20;
  int parts = 1;
  double aSq = 0, aRd = 0, lap = 0;
  std::optional<SqMark> mark;
};
SqDevelopment sqPieces(const SqPiecesInput& in);

// sqPieceFlatGeometry: the pieces in a grid, one closed cut record each.
struct SqFlatGeometry {
  double mw = 0, mh = 0, g = 0;
  int cols = 1;
  std::vector<Pt> off;
  Records cutGeo;
};
SqFlatGeometry sqPieceFlatGeometry(const SqDevelopment& dev);

inline constexpr const char* MARK_TOO_WIDE = "标记豁口宽于所在料边，请减小深度或角度";
inline constexpr const char* LAPS_OVERLAP = "接缝两侧的搭接在展开图上相互重叠，请减小环缝搭接或增加分份";

}  // namespace sm::kernel
