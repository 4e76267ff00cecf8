/*
 * Serialises a page's ComponentOutput to JSON and supplies shared helpers for refusals, station
 * tables and bold text. An output with err set becomes just that error pair. Otherwise key rows,
 * list rows, the table or tables, the tip and figure names are written. Geometry is added only
 * outside view mode. geometryFinite lets a caller reject cut or nesting geometry holding NaN or
 * infinity before export.
 */
#include "sheetmetal/catalogue/output.hpp"

#include <cmath>

#include "sheetmetal/catalogue/values.hpp"
#include "sheetmetal/kernel/common_json.hpp"

namespace sm::catalogue {
namespace {

using Json = nlohmann::json;

// A double becomes a JSON number; otherwise std::get reads the cell as a string and throws
// std::bad_variant_access if it holds anything else.
Json cellJson(const Cell& c) {
  if (auto n = std::get_if<double>(&c.v)) return *n;
  return std::get<std::string>(c.v);
}

// The single-table form omits the title. hl is written as one index or as a list, depending on the
// variant it holds.
Json tableJson(const ResultTable& t, bool withTitle) {
  Json rows = Json::array();
  for (const auto& r : t.rows) {
    Json row = Json::array();
    for (const auto& c : r) row.push_back(cellJson(c));
    rows.push_back(row);
  }
  Json j = {{"head", t.head}, {"rows", rows}};
  if (withTitle) j["title"] = t.title;
  if (t.hl) {
    if (auto one = std::get_if<int>(&*t.hl))
      j["hl"] = *one;
    else
      j["hl"] = std::get<std::vector<int>>(*t.hl);
  }
  return j;
}

bool finite(double v) { return std::isfinite(v); }

// Checks every point, the optional circle values and every arc's centre, radius and angles; one
// NaN or infinity fails the whole set.
bool recordsFinite(const sm::kernel::Records& recs) {
  for (const auto& r : recs) {
    for (const auto& p : r.p)
      if (!finite(p[0]) || !finite(p[1])) return false;
    if (r.circ)
      for (double v : *r.circ)
        if (!finite(v)) return false;
    if (r.arcs)
      for (const auto& a : *r.arcs)
        if (!finite(a.c[0]) || !finite(a.c[1]) || !finite(a.r) || !finite(a.a0) || !finite(a.a1))
          return false;
  }
  return true;
}

Json recordsJson(const sm::kernel::Records& recs) {
  Json a = Json::array();
  for (const auto& r : recs) a.push_back(r);
  return a;
}

}  // namespace

// Only err is set; outputJson then emits nothing but the error.
ComponentOutput E(std::string title, std::string message) {
  ComponentOutput o;
  o.err = std::make_pair(std::move(title), std::move(message));
  return o;
}

// Refuses only when v is above mx; 2500 gores against 2000 gives a message naming the field.
std::optional<ComponentOutput> tooMany(double v, double mx, const std::string& name) {
  if (!(v > mx)) return std::nullopt;
  return E(name + "太多了", name + "最多 " + plain(mx) + "，你填了 " + plain(v) + "。多半是填错了位数。");
}

// Stations are evenly spaced from zero: a pitch of 50 with three stations gives 0, 50, 100.
ResultTable posTable(const std::vector<int>& seq, double pitch, const std::function<std::string(int)>& lab,
                     const std::function<std::string(double)>& fmtLen) {
  std::vector<double> pos;
  for (size_t k = 0; k < seq.size(); ++k) pos.push_back(pitch * static_cast<double>(k));
  return posTable2(seq, pos, lab, fmtLen);
}

ResultTable posTable2(const std::vector<int>& idx, const std::vector<double>& pos,
                      const std::function<std::string(int)>& lab,
                      const std::function<std::string(double)>& fmtLen) {
  ResultTable t{"展开站位（按图从起点逐条量）", {"序", "站号", "距起点"}, {}, std::nullopt};
  // Stops at the shorter of the two lists, so unmatched entries are dropped.
  for (size_t k = 0; k < idx.size() && k < pos.size(); ++k)
    t.rows.push_back({Cell(static_cast<int>(k) + 1), Cell(lab(idx[k])), Cell(fmtLen(pos[k]))});
  return t;
}

std::string bold(const std::string& s) { return "<b>" + s + "</b>"; }

namespace {

// Each geometry key appears only when its optional is set, and perComponent only when given.
void addGeometry(Json& j, const ComponentOutput& out) {
  if (out.cutGeo) j["cutGeo"] = recordsJson(*out.cutGeo);
  if (out.nestingGeo) j["nestingGeo"] = recordsJson(*out.nestingGeo);
  if (out.profile) j["profile"] = *out.profile;
  if (out.cutPieces) {
    Json pieces = Json::array();
    for (const auto& p : *out.cutPieces) {
      Json pj = {{"id", p.id}, {"label", p.label}, {"geo", recordsJson(p.geo)}};
      if (p.perComponent) pj["perComponent"] = *p.perComponent;
      pieces.push_back(pj);
    }
    j["cutPieces"] = pieces;
  }
}

}  // namespace

// Covers cutGeo, nestingGeo and every cut piece; profile is not checked.
bool geometryFinite(const ComponentOutput& out) {
  if (out.cutGeo && !recordsFinite(*out.cutGeo)) return false;
  if (out.nestingGeo && !recordsFinite(*out.nestingGeo)) return false;
  if (out.cutPieces)
    for (const auto& p : *out.cutPieces)
      if (!recordsFinite(p.geo)) return false;
  return true;
}

Json outputJson(const ComponentOutput& out, bool view) {
  if (out.err) return Json{{"err", {out.err->first, out.err->second}}};
  Json j = Json::object();
  Json key = Json::array();
  for (const auto& r : out.key) {
    // Key rows are [name, note, value, 1 or 0 for hl], with the unit appended as a fifth entry
    // only when present.
    Json row = {r.name, r.note, r.value, r.hl ? 1 : 0};
    if (r.unit) row.push_back(*r.unit);
    key.push_back(row);
  }
  j["key"] = key;
  Json list = Json::array();
  for (const auto& r : out.list) {
    Json row = {r.label, r.detail, r.value};
    if (r.value2) row.push_back(*r.value2);
    list.push_back(row);
  }
  j["list"] = list;
  // A single table replaces the tables list; the two keys are never written together.
  if (out.table)
    j["table"] = tableJson(*out.table, false);
  else {
    Json tables = Json::array();
    for (const auto& t : out.tables) tables.push_back(tableJson(t, true));
    j["tables"] = tables;
  }
  j["tip"] = out.tip;
  if (out.solid) j["solid"] = *out.solid;
  if (!out.fig.empty()) j["fig"] = out.fig, j["figName"] = out.figName;
  if (!out.fig2.empty()) j["fig2"] = out.fig2, j["fig2Name"] = out.fig2Name;
  // view omits every geometry key, keeping view responses small.
  if (!view) addGeometry(j, out);
  if (out.manufacturingError) j["manufacturingError"] = *out.manufacturingError;
  if (out.tri) j["tri"] = *out.tri;
  return j;
}

}  // namespace sm::catalogue
