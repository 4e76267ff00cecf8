/*
 * Converts the tee models, mitre plates and developed pieces to JSON through nlohmann's to_json
 * lookup. Only numbers, station lists and geometry are written; the cutAt, cut and ht callables
 * have no JSON form and are left out.
 */
#include "sheetmetal/kernel/tee_json.hpp"

namespace sm::kernel {

// ---- JSON views (callables stay out) ----------------------------------------

void to_json(nlohmann::json& j, const TeeModel& v) {
  nlohmann::json st = nlohmann::json::array();
  for (const auto& s : v.st) st.push_back({{"deg", s.deg}, {"h", s.h}});
  j = {{"kind", v.kind}, {"st", st}, {"pitch", v.pitch}, {"seq", v.seq}};
  // The extra keys depend on kind. Both con and ecc write R, r and F, although calcTee sets F only
  // for ecc. The uni model writes its own five values. Any other kind, such as miter, gets just
  // the four shared keys.
  if (v.kind == "con" || v.kind == "ecc") {
    j["R"] = v.R;
    j["r"] = v.r;
    j["F"] = v.F;
  } else if (v.kind == "uni") {
    j["R"] = v.R;
    j["G"] = v.G;
    j["rho"] = v.rho;
    j["T"] = v.T;
    j["s"] = v.s;
  }
}

void to_json(nlohmann::json& j, const MiterPlane& v) {
  j = {{"minor", v.minor}, {"major", v.major}, {"margin", v.margin}, {"W", v.W}, {"H", v.H}};
}

void to_json(nlohmann::json& j, const MiterPlaneFlat& v) {
  j = {{"box", v.box}, {"hole", v.hole}, {"cutGeo", v.cutGeo}};
}

void to_json(nlohmann::json& j, const TeePiece& v) {
  nlohmann::json st = nlohmann::json::array();
  // Unlike the model's stations, each piece station also carries its generator height ht next to
  // the cut-off.
  for (const auto& s : v.st) st.push_back({{"deg", s.deg}, {"cut", s.cut}, {"ht", s.ht}});
  j = {{"C", v.C},       {"L", v.L}, {"lap", v.lap},       {"cMax", v.cMax},
       {"cMin", v.cMin}, {"W", v.W}, {"sheetH", v.sheetH}, {"st", st}};
}

void to_json(nlohmann::json& j, const TeePieceFlat& v) { j = {{"xs", v.xs}, {"cutGeo", v.cutGeo}}; }

}  // namespace sm::kernel
