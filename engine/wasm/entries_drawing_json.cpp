/*
 * Turns the drawing builder's hot zones and figure captures into JSON in two ways. zonesJson
 * builds a Json tree through zoneJson. appendZonesJson writes the text directly through
 * appendZone, appendFiniteList and appendNumbers, emitting members in the fixed key order noted
 * below. When given a numbers buffer, zone segments leave the text and go into that one flat
 * array, shared by every zone in the call, while each zone records where its run starts and how
 * long it is. captureJson packs the svg, geo, dimension and annotation lists and hands the result
 * to finiteAnswer.
 */
#include "entries_drawing_json.hpp"

#include <cmath>
#include <map>

#include "answer_text.hpp"
#include "json_args.hpp"
#include "sheetmetal/kernel/common_json.hpp"

namespace sm::api {
namespace {

namespace dr = sm::drawing;

// An empty container passes. One NaN or infinity fails the whole item, so callers drop the entire
// segment or point, not just the bad coordinate.
template <class A>
bool finiteAll(const A& a) {
  for (double v : a)
    if (!std::isfinite(v)) return false;
  return true;
}

Json zoneJson(const dr::HotZone& z) {
  Json segs = Json::array(), pts = Json::array(), rows = Json::array();
  for (const auto& s : z.segs)
    if (finiteAll(s)) segs.push_back(s);
  for (const auto& p : z.pts)
    if (finiteAll(p)) pts.push_back(p);
  // Each row becomes a two-element array [name, value], in the order z.rows holds them, duplicates
  // included.
  for (const auto& [name, value] : z.rows) rows.push_back({name, value});
  return {{"segs", segs}, {"pts", pts}, {"t", z.t}, {"rows", rows}};
}

template <class A>
void appendNumbers(std::string& out, const A& a) {
  out += '[';
  for (size_t i = 0; i < a.size(); ++i) {
    if (i) out += ',';
    appendJsonNumber(out, a[i]);
  }
  out += ']';
}

// A first flag decides the commas rather than the index, because skipped non-finite items would
// otherwise leave a leading or doubled comma.
template <class List>
void appendFiniteList(std::string& out, const List& list) {
  out += '[';
  bool first = true;
  for (const auto& item : list) {
    if (!finiteAll(item)) continue;
    if (!first) out += ',';
    first = false;
    appendNumbers(out, item);
  }
  out += ']';
}

// The finite segments go onto `numbers` (x1, y1, x2, y2 each); the zone
// names where they start and how many there are.
void appendSegsAt(std::string& out, const std::vector<dr::Seg>& segs, std::vector<double>& numbers) {
  // Example: if numbers already holds 8 values (two segments) and this zone has three finite
  // segments, from is 2, numbers grows to 20, and the zone gets [2,3]. A zone with no finite
  // segment gets [from,0].
  const size_t from = numbers.size() / 4;
  for (const auto& s : segs)
    if (finiteAll(s)) numbers.insert(numbers.end(), s.begin(), s.end());
  out += '[' + std::to_string(from) + ',' + std::to_string(numbers.size() / 4 - from) + ']';
}

// Members in the order the library sorts them: pts, rows, segs (or segsAt), t.
void appendZone(std::string& out, const dr::HotZone& z, std::vector<double>* numbers) {
  out += "{\"pts\":";
  appendFiniteList(out, z.pts);
  out += ",\"rows\":[";
  for (size_t i = 0; i < z.rows.size(); ++i) {
    if (i) out += ',';
    out += '[';
    appendJsonString(out, z.rows[i].first);
    out += ',';
    appendJsonString(out, z.rows[i].second);
    out += ']';
  }
  if (numbers) {
    out += "],\"segsAt\":";
    appendSegsAt(out, z.segs, *numbers);
  } else {
    out += "],\"segs\":";
    appendFiniteList(out, z.segs);
  }
  out += ",\"t\":";
  appendJsonString(out, z.t);
  out += '}';
}

}  // namespace

Json zonesJson(const std::vector<std::pair<std::string, std::vector<dr::HotZone>>>& zones) {
  Json j = Json::object();
  for (const auto& [id, list] : zones) {
    Json a = Json::array();
    for (const auto& z : list) a.push_back(zoneJson(z));
    j[id] = a;
  }
  return j;
}

void appendZonesJson(std::string& out,
                     const std::vector<std::pair<std::string, std::vector<dr::HotZone>>>& zones,
                     std::vector<double>* segNumbers) {
  // As an object: ids sorted, the last list of a repeated id kept.
  std::map<std::string_view, const std::vector<dr::HotZone>*> byId;
  // The keys are string_views into the strings held by zones, so the map is only valid while zones
  // lives, which covers this call.
  for (const auto& [id, list] : zones) byId[id] = &list;
  out += '{';
  bool first = true;
  for (const auto& [id, list] : byId) {
    if (!first) out += ',';
    first = false;
    appendJsonString(out, id);
    out += ":[";
    for (size_t i = 0; i < list->size(); ++i) {
      if (i) out += ',';
      // Every zone gets the same buffer in sorted-id order, so segsAt starts follow the written
      // order, not the order of the input vector.
      appendZone(out, (*list)[i], segNumbers);
    }
    out += ']';
  }
  out += '}';
}

Json captureJson(const dr::FigureCapture& cap) {
  Json dims = Json::array(), annots = Json::array();
  for (const auto& d : cap.dims) dims.push_back({{"n", d.n}, {"label", d.label}});
  for (const auto& a : cap.annotations)
    annots.push_back({{"x", a.x},
                      {"y", a.y},
                      {"height", a.height},
                      {"text", a.text},
                      {"anchor", a.anchor},
                      {"angle", a.angle}});
  Json geo = cap.geo;
  Json j = {{"svg", cap.svg}, {"geo", geo}, {"dims", dims}, {"annotations", annots}};
  return finiteAnswer(std::move(j));
}

}  // namespace sm::api
