// The result of a run step and the table helpers shared by the pages.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "sheetmetal/kernel/common.hpp"

namespace sm::catalogue {

inline constexpr const char* DEG = "°";
inline constexpr const char* NU = "";

// [name, note, value text, highlight, unit]; no unit means the length unit.
struct KeyRow {
  std::string name, note, value;
  bool hl = false;
  std::optional<std::string> unit;
};

// [label, detail, value, second value?]
struct ListRow {
  std::string label, detail, value;
  std::optional<std::string> value2;
};

// A table cell: a text or a number (row numbers are plain numbers).
struct Cell {
  std::variant<double, std::string> v;
  Cell(double n) : v(n) {}
  Cell(int n) : v(static_cast<double>(n)) {}
  Cell(std::string s) : v(std::move(s)) {}
  Cell(const char* s) : v(std::string(s)) {}
};
using Row = std::vector<Cell>;

struct ResultTable {
  std::string title;
  std::vector<std::string> head;
  std::vector<Row> rows;
  // Absent, one row index, or a list of row indexes.
  std::optional<std::variant<int, std::vector<int>>> hl;
};

struct CutPiece {
  std::string id, label;
  sm::kernel::Records geo;
  std::optional<int> perComponent;
};

struct ComponentOutput {
  std::optional<std::pair<std::string, std::string>> err;
  std::vector<KeyRow> key;
  std::vector<ListRow> list;
  std::vector<ResultTable> tables;
  std::optional<ResultTable> table;  // the single table shown as "全部数据"
  std::string tip;                   // markup: <b>…</b> and <br>
  std::optional<int> solid;
  std::string fig, figName;    // fig: the figure kind that draws the result
  std::string fig2, fig2Name;  // a second, flat figure
  // The flat drawings of fig and fig2 with the page's own options; empty while
  // a kind is not drawn yet.
  std::function<std::string()> draw, draw2;
  // The rolled view of fig at roll fraction tau under view yaw, elevation;
  // empty while a kind has none.
  std::function<std::string(double tau, double yaw, double el)> roll;
  std::optional<sm::kernel::Records> cutGeo, nestingGeo;
  std::optional<nlohmann::json> profile;  // plain data of an elbow page
  std::optional<std::vector<CutPiece>> cutPieces;
  std::optional<std::string> manufacturingError;
  std::optional<nlohmann::json> tri;
};

// The refusal of a run step: title and message.
ComponentOutput E(std::string title, std::string message);
// A count above its limit: the error titled with its name and "太多了".
std::optional<ComponentOutput> tooMany(double v, double mx, const std::string& name);

// Station positions of a regular development; lab names station j.
ResultTable posTable(const std::vector<int>& seq, double pitch, const std::function<std::string(int)>& lab,
                     const std::function<std::string(double)>& fmtLen);
ResultTable posTable2(const std::vector<int>& idx, const std::vector<double>& pos,
                      const std::function<std::string(int)>& lab,
                      const std::function<std::string(double)>& fmtLen);

// Bold markup for tips.
std::string bold(const std::string& s);
inline constexpr const char* BR = "<br>";

// The output as JSON (the boundary refuses one holding a non-finite number).
// The view form leaves out the geometry the page's views never read
// (outlines, pieces, profile): a large set is mostly geometry.
nlohmann::json outputJson(const ComponentOutput& out, bool view = false);
// Whether the outlines and pieces the view form leaves out hold only finite
// numbers (the profile is plain JSON and checked as such).
bool geometryFinite(const ComponentOutput& out);

}  // namespace sm::catalogue
