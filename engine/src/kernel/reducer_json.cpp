// JSON views of the conical records (the callables stay out).
#include "sheetmetal/kernel/reducer_json.hpp"

namespace sm::kernel {

// Lists every column, the outline, the cut records, the box, the net lines and both seams. The
// callables P, fb and fs have no JSON form and are omitted.
void to_json(nlohmann::json& j, const SectorPiece& v) {
  nlohmann::json cols = nlohmann::json::array();
  for (const auto& c : v.cols) {
    nlohmann::json col{{"phi", c.phi}, {"lo", c.lo}, {"hi", c.hi}};
    // Only lap columns carry the lap key, and they carry it as 1 rather than true.
    if (c.lap) col["lap"] = 1;
    cols.push_back(col);
  }
  // Box keys here are lowercase w and h, unlike ReducerShape's W and H.
  j = {{"A", v.A},
       {"cols", cols},
       {"outline", v.outline},
       {"cutGeo", v.cutGeo},
       {"box",
        {{"x0", v.box.x0},
         {"y0", v.box.y0},
         {"x1", v.box.x1},
         {"y1", v.box.y1},
         {"w", v.box.w},
         {"h", v.box.h}}},
       {"netOuter", v.netOuter},
       {"netInner", v.netInner},
       {"seam0", v.seam0},
       {"seam1", v.seam1}};
}

// Stations (st) carry circumferential degrees and slant lengths, while dev carries developed
// angles. Both arrays hold one entry per station.
void to_json(nlohmann::json& j, const ReducerModel& v) {
  nlohmann::json st = nlohmann::json::array(), dev = nlohmann::json::array();
  for (const auto& s : v.st)
    st.push_back({{"i", s.i}, {"deg", s.deg}, {"Lb", s.Lb}, {"Ls", s.Ls}, {"Lu", s.Lu}});
  for (const auto& d : v.dev) dev.push_back({{"phi", d.phi}, {"Lb", d.Lb}, {"Ls", d.Ls}});
  j = {{"R", v.R},
       {"r", v.r},
       {"Hb", v.Hb},
       {"Hs", v.Hs},
       {"st", st},
       {"dev", dev},
       {"totalAngle", v.totalAngle},
       {"stepB", v.stepB},
       {"stepS", v.stepS}};
}

// Box size goes out under uppercase W and H.
void to_json(nlohmann::json& j, const ReducerShape& v) {
  j = {{"outer", v.outer},
       {"inner", v.inner},
       {"box",
        {{"x0", v.box.x0},
         {"x1", v.box.x1},
         {"y0", v.box.y0},
         {"y1", v.box.y1},
         {"W", v.box.W},
         {"H", v.box.H}}},
       {"out", v.out},
       {"inn", v.inn}};
}

// The triangulation model goes out flat; lines and diag convert through their own types' to_json.
void to_json(nlohmann::json& j, const TriModel& v) {
  j = {{"R", v.R},         {"r", v.r},       {"X", v.X},       {"h", v.h},
       {"lines", v.lines}, {"diag", v.diag}, {"arcB", v.arcB}, {"arcS", v.arcS}};
}

void to_json(nlohmann::json& j, const TriFlat& v) {
  j = {{"big", v.big}, {"small", v.small},     {"B", v.B},          {"S", v.S},
       {"Be", v.Be},   {"Se", v.Se},           {"Lz", v.Lz},        {"n0", v.n0},
       {"nL", v.nL},   {"outline", v.outline}, {"cutGeo", v.cutGeo}};
  // from and to appear only when set, so readers must treat them as optional.
  if (v.from) j["from"] = *v.from;
  if (v.to) j["to"] = *v.to;
}

// Both the sector form (radii, angle, chords, height) and the trapezoid form (trapB, trapS, trapH)
// are sent, along with cutC.
void to_json(nlohmann::json& j, const ConeModel& v) {
  j = {{"rs", v.rs},         {"rb", v.rb},         {"ang", v.ang},       {"angDeg", v.angDeg},
       {"chordB", v.chordB}, {"chordS", v.chordS}, {"height", v.height}, {"trapB", v.trapB},
       {"trapS", v.trapS},   {"trapH", v.trapH},   {"cutC", v.cutC}};
}

// One object per band row in input order, with m numbering rows from 1.
void to_json(nlohmann::json& j, const BandModel& v) {
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& r : v.rows)
    rows.push_back({{"m", r.m},
                    {"c", r.c},
                    {"rin", r.rin},
                    {"rout", r.rout},
                    {"Clo", r.Clo},
                    {"Chi", r.Chi},
                    {"arcLo", r.arcLo},
                    {"arcHi", r.arcHi},
                    {"W", r.W},
                    {"chordLo", r.chordLo},
                    {"chordHi", r.chordHi}});
  j = {{"rs", v.rs}, {"rb", v.rb}, {"rows", rows}, {"total", v.total}};
}

// A cap has segs + 1 nodes but segs rings. A ring ending at the pole has rin 0 and chordS 0.
void to_json(nlohmann::json& j, const CapModel& v) {
  nlohmann::json nodes = nlohmann::json::array(), rings = nlohmann::json::array();
  for (const auto& n : v.nodes)
    nodes.push_back({{"m", n.m}, {"deg", n.deg}, {"rad", n.rad}, {"circ", n.circ}, {"arcOne", n.arcOne}});
  for (const auto& r : v.rings)
    rings.push_back({{"m", r.m},
                     {"bw", r.bw},
                     {"sw", r.sw},
                     {"ds", r.ds},
                     {"rin", r.rin},
                     {"rout", r.rout},
                     {"chordB", r.chordB},
                     {"chordS", r.chordS}});
  j = {{"a", v.a},       {"Rs", v.Rs},           {"phi", v.phi},   {"arc", v.arc},
       {"ds", v.ds},     {"dphiDeg", v.dphiDeg}, {"bigC", v.bigC}, {"nodes", nodes},
       {"rings", rings}, {"capR", v.capR}};
}

}  // namespace sm::kernel
