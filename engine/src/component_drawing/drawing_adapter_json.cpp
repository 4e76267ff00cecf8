/*
 * Reads drawing records, figures, component outputs and flat outlines from JSON without throwing
 * on bad shapes: a wrong type yields NaN, an empty value or a default, and entries that are not
 * objects are skipped. Malformed points become NaN pairs, which the finite checks of the sheet
 * conversion later drop. recordsJson goes the other way, through the library's conversion of each
 * record.
 */
#include "sheetmetal/component_drawing/drawing_adapter_json.hpp"
#include "sheetmetal/kernel/common_json.hpp"

#include <cmath>

namespace sm::sheet {
namespace {

using Json = nlohmann::json;
using sm::kernel::Pt;

// Any non-number, strings included, reads as NaN.
double num(const Json& j) { return j.is_number() ? j.get<double>() : NAN; }

// An absent or null key gives the caller's default; a present non-number still gives NaN.
double num(const Json& j, const char* key, double absent) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return absent;
  return num(*it);
}

// Accepts [x, y, ...] or {x, y}; anything else is a NaN point.
Pt pt(const Json& j) {
  if (j.is_array() && j.size() >= 2) return {num(j[0]), num(j[1])};
  if (j.is_object()) return {num(j, "x", NAN), num(j, "y", NAN)};
  return {NAN, NAN};
}

sm::kernel::Polyline polylineOf(const Json& j) {
  sm::kernel::Polyline out;
  if (j.is_array())
    for (const auto& p : j) out.push_back(pt(p));
  return out;
}

int index(const Json& j, const char* key) {
  const double v = num(j, key, 0);
  // Non-finite values and magnitudes of 1e9 or more read as 0; other values truncate toward zero,
  // so 2.9 gives 2.
  return std::isfinite(v) && std::fabs(v) < 1e9 ? static_cast<int>(v) : 0;
}

}  // namespace

sm::kernel::Records recordsArg(const Json& j) {
  sm::kernel::Records out;
  if (!j.is_array()) return out;
  for (const auto& r : j) {
    if (!r.is_object()) continue;
    sm::kernel::DrawingRecord d;
    d.l = r.value("l", Json("")).is_string() ? r["l"].get<std::string>() : "";
    d.c = r.value("c", Json(false)).is_boolean() ? r["c"].get<bool>() : false;
    d.p = polylineOf(r.value("p", Json::array()));
    if (const auto c = r.find("circ"); c != r.end() && c->is_array() && c->size() >= 3)
      d.circ = std::array<double, 3>{num((*c)[0]), num((*c)[1]), num((*c)[2])};
    // Even an empty arcs array sets arcs, which makes the sheet conversion require three points
    // and emit bulges.
    if (const auto a = r.find("arcs"); a != r.end() && a->is_array()) {
      d.arcs.emplace();
      // Missing angles default to NaN, giving a non-finite sweep that recordBulges skips.
      for (const auto& s : *a)
        d.arcs->push_back({pt(s.value("c", Json())), num(s, "r", 0), num(s, "a0", NAN), num(s, "a1", NAN),
                           index(s, "i0"), index(s, "i1")});
    }
    out.push_back(std::move(d));
  }
  return out;
}

Figure figureArg(const Json& j) {
  Figure f;
  f.geo = recordsArg(j.value("geo", Json::array()));
  for (const auto& n : j.value("annotations", Json::array())) {
    if (!n.is_object()) continue;
    f.annotations.push_back({num(n, "x", NAN), num(n, "y", NAN), num(n, "height", NAN),
                             n.value("text", Json("")).is_string() ? n["text"].get<std::string>() : "",
                             n.value("anchor", Json("")).is_string() ? n["anchor"].get<std::string>() : "",
                             num(n, "angle", 0)});
  }
  return f;
}

sm::catalogue::ComponentOutput outputArg(const Json& j) {
  sm::catalogue::ComponentOutput out;
  // Any non-null err marks the output as failed; the message is taken from element 1 only when it
  // is a string.
  if (const auto e = j.find("err"); e != j.end() && !e->is_null()) {
    out.err = std::pair<std::string, std::string>{"", ""};
    if (e->is_array() && e->size() >= 2 && (*e)[1].is_string()) out.err->second = (*e)[1].get<std::string>();
  }
  if (const auto g = j.find("cutGeo"); g != j.end() && g->is_array()) out.cutGeo = recordsArg(*g);
  if (const auto g = j.find("nestingGeo"); g != j.end() && g->is_array()) out.nestingGeo = recordsArg(*g);
  if (const auto p = j.find("profile"); p != j.end() && p->is_object()) out.profile = *p;
  return out;
}

sm::kernel::PageOutline flatArg(const Json& j) {
  sm::kernel::PageOutline flat;
  for (const auto& c : j.value("cuts", Json::array())) flat.cuts.push_back(polylineOf(c));
  for (const auto& b : j.value("bends", Json::array())) flat.bends.push_back(polylineOf(b));
  return flat;
}

Json recordsJson(const sm::kernel::Records& records) {
  Json out = Json::array();
  for (const auto& r : records) out.push_back(r);
  return out;
}

}  // namespace sm::sheet
