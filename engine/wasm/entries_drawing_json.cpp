#include "entries_drawing_json.hpp"

#include <cmath>

#include "json_args.hpp"
#include "sheetmetal/kernel/common_json.hpp"

namespace sm::api {
namespace {

namespace dr = sm::drawing;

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
  for (const auto& [name, value] : z.rows) rows.push_back({name, value});
  return {{"segs", segs}, {"pts", pts}, {"t", z.t}, {"rows", rows}};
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
