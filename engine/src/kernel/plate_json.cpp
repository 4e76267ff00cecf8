/*
 * Serializes plate, triangle and box-sheet results into JSON objects for the page, one to_json per
 * record type. Nested fields such as outlines and parts are passed straight in, so they convert
 * through whatever to_json their own types have.
 */
#include "sheetmetal/kernel/plate_json.hpp"

namespace sm::kernel {

// ---- data for the page --------------------------------------------------------------------------

void to_json(nlohmann::json& j, const VariablePlate& p) {
  j = {{"outline", p.outline}, {"W", p.W}, {"H", p.H}, {"parts", p.parts}};
}

// The object takes one of three shapes. A solved triangle gets sides, angles and an optional
// warning. An unsolved one with need set gets that need. Any other failure gets a reason, which is
// an empty string when none was given.
void to_json(nlohmann::json& j, const TriangleSolution& s) {
  j = {{"ok", s.ok}};
  if (s.ok) {
    j["sides"] = {{"A", s.sides.A}, {"B", s.sides.B}, {"C", s.sides.C}};
    j["angles"] = {{"E", s.angles.E}, {"F", s.angles.F}, {"G", s.angles.G}};
    if (s.warning) j["warning"] = *s.warning;
  } else if (s.need) {
    j["need"] = *s.need;
  } else {
    j["reason"] = s.reason.value_or("");
  }
}

void to_json(nlohmann::json& j, const BoxSheet& s) {
  nlohmann::json cuts = nlohmann::json::array(), faces = nlohmann::json::array();
  for (const BoxCut& c : s.cuts) cuts.push_back({{"p", c.p}, {"c", c.c}});
  // Each face becomes a two-element array [name, width] rather than an object.
  for (const auto& [name, width] : s.faces) faces.push_back({name, width});
  j = {{"X", s.X},     {"Y", s.Y},       {"xs", s.xs},     {"J", s.J},        {"outline", s.outline},
       {"cuts", cuts}, {"ends", s.ends}, {"faces", faces}, {"sides", s.sides}};
}

// The flat sheet sends only its outline and the two geometry record lists.
void to_json(nlohmann::json& j, const BoxSheetFlat& f) {
  j = {{"outline", f.outline}, {"cutGeo", f.cutGeo}, {"nestingGeo", f.nestingGeo}};
}

}  // namespace sm::kernel
