// JSON views of the square-to-round records (the callables stay out).
#include <string>

#include "sheetmetal/kernel/sq2r_json.hpp"

namespace sm::kernel {
namespace {

nlohmann::json bboxJson(const BBox& b) {
  return {{"x0", b.x0}, {"y0", b.y0}, {"x1", b.x1}, {"y1", b.y1}, {"w", b.w}, {"h", b.h}};
}

nlohmann::json edgeJson(const SqEdge& e) {
  return {{"i", e.i}, {"a", e.a}, {"b", e.b},     {"d", e.d},
          {"n", e.n}, {"t", e.t}, {"off", e.off}, {"own", e.own}};
}

// Each flag is written as 1 only when set and is left out otherwise.
nlohmann::json outlinePointJson(const SqOutlinePoint& o) {
  nlohmann::json j{{"p", o.p}, {"own", o.own}};
  if (o.notch) j["notch"] = 1;
  if (o.mark) j["mark"] = 1;
  if (o.apex) j["apex"] = 1;
  return j;
}

}  // namespace

void to_json(nlohmann::json& j, const Sq2rLine& v) {
  j = {{"phi", v.phi}, {"dx", v.dx}, {"dy", v.dy}, {"len", v.len}};
}

// The long_ field is written under the key "long".
void to_json(nlohmann::json& j, const Sq2rModel& v) {
  j = {{"r", v.r},         {"pts", v.pts},     {"long", v.long_}, {"wide", v.wide},
       {"hLong", v.hLong}, {"hWide", v.hWide}, {"pitch", v.pitch}};
}

void to_json(nlohmann::json& j, const Sq2rOffModel& v) {
  j = {{"r", v.r},
       {"a", v.a},
       {"b", v.b},
       {"nearLong", v.nearLong},
       {"nearWide", v.nearWide},
       {"farLong", v.farLong},
       {"farWide", v.farWide},
       {"triLong", v.triLong},
       {"triNear", v.triNear},
       {"triFar", v.triFar},
       {"pitch", v.pitch}};
}

// Only square corners carry q, and only circle points carry phi and div. Midpoints of kind M get
// just p and k.
void to_json(nlohmann::json& j, const SqVertex& v) {
  j = {{"p", v.p}, {"k", v.k}};
  if (v.k == "Q") j["q"] = v.q;
  if (v.k == "C") {
    j["phi"] = v.phi;
    j["div"] = v.div;
  }
}

void to_json(nlohmann::json& j, const SqPiece& v) {
  nlohmann::json fp = nlohmann::json::object();
  // JSON object keys must be strings, so integer ids become string keys: vertex 12 is written
  // under "12".
  for (const auto& [id, p] : v.fp) fp[std::to_string(id)] = p;
  nlohmann::json quads = nlohmann::json::array();
  for (const auto& q : v.quads) quads.push_back({{"f", q.f}, {"own", q.own}, {"t", q.t}});
  nlohmann::json edges = nlohmann::json::array();
  for (const auto& e : v.E) edges.push_back(edgeJson(e));
  nlohmann::json outline = nlohmann::json::array();
  for (const auto& o : v.outline) outline.push_back(outlinePointJson(o));
  nlohmann::json lines = nlohmann::json::array();
  // Each division line is written with its corner number, angle, flat end points and true length.
  for (const auto& l : v.lines)
    lines.push_back({{"q", l.q}, {"phi", l.phi}, {"a", l.a}, {"b", l.b}, {"len", l.len}});
  j = {{"tl", v.tl},         {"fp", fp},
       {"sq", v.sq},         {"ci", v.ci},
       {"s0", v.s0},         {"s1", v.s1},
       {"quads", quads},     {"ids", v.ids},
       {"net", v.net},       {"E", edges},
       {"orient", v.orient}, {"marks", v.marks},
       {"outline", outline}, {"box", bboxJson(v.box)},
       {"lines", lines}};
}

void to_json(nlohmann::json& j, const SqCornerNotch& v) {
  j = {{"piece", v.piece}, {"at", v.at}, {"q", v.q}, {"deg", v.deg}};
  // overlap, like the outline flags, appears only when set.
  if (v.overlap) j["overlap"] = 1;
}

// map3 and P3 are callables and are not written. sqBox becomes a nested object.
void to_json(nlohmann::json& j, const SqDevelopment& v) {
  j = {{"V", v.V},
       {"pieces", v.pieces},
       {"cornerNotch", v.cornerNotch},
       {"parts", v.parts},
       {"sqBox", {{"x0", v.sqBox.x0}, {"x1", v.sqBox.x1}, {"W", v.sqBox.W}}}};
}

void to_json(nlohmann::json& j, const SqFlatGeometry& v) {
  j = {{"mw", v.mw}, {"mh", v.mh}, {"g", v.g}, {"cols", v.cols}, {"off", v.off}, {"cutGeo", v.cutGeo}};
}

}  // namespace sm::kernel
