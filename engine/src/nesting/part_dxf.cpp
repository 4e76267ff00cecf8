// Source-form writer and reader for the parts of a project file. Only the
// three entity kinds this writer emits are read back.
#include "sheetmetal/nesting/part_dxf.hpp"

#include <cmath>
#include <sstream>

#include "sheetmetal/number_text.hpp"

namespace sm::nesting {
namespace {

using sheet::GeometryError;

class DxfOut {
 public:
  void group(int code, const std::string& value) { text_ += std::to_string(code) + "\r\n" + value + "\r\n"; }
  void number(int code, double v) {
    if (!std::isfinite(v)) throw GeometryError(DXF_NUMBER_INVALID);
    group(code, numberText(v));
  }
  std::string text() const { return text_; }

 private:
  std::string text_;
};

double dxfAngle(double radians) {
  double a = sheet::deg(radians);
  if (a < 0) a += 360;
  if (a >= 360) a -= 360;
  return a;
}

void writeSegment(DxfOut& out, const std::string& layer, const sheet::PathSegment& s) {
  if (!s.isArc()) {
    out.group(0, "LINE");
    out.group(8, layer);
    out.number(10, s.start.x), out.number(20, s.start.y), out.number(30, 0);
    out.number(11, s.end.x), out.number(21, s.end.y), out.number(31, 0);
    return;
  }
  const sheet::Point c = *s.center;
  const double a0 = dxfAngle(std::atan2(s.start.y - c.y, s.start.x - c.x));
  const double a1 = dxfAngle(std::atan2(s.end.y - c.y, s.end.x - c.x));
  out.group(0, "ARC");
  out.group(8, layer);
  out.number(10, c.x), out.number(20, c.y), out.number(30, 0);
  out.number(40, std::hypot(s.start.x - c.x, s.start.y - c.y));
  out.number(50, s.clockwise ? a1 : a0);
  out.number(51, s.clockwise ? a0 : a1);
}

}  // namespace

std::string sourceFormDxf(const std::vector<sheet::SheetEntity>& entities) {
  DxfOut out;
  out.group(0, "SECTION"), out.group(2, "HEADER"), out.group(9, "$ACADVER"), out.group(1, "AC1009");
  out.group(9, "$INSUNITS"), out.group(70, "4"), out.group(0, "ENDSEC");
  out.group(0, "SECTION"), out.group(2, "ENTITIES");
  for (const auto& e : entities) {
    if (e.layer.find_first_of("\r\n") != std::string::npos) throw GeometryError(DXF_LAYER_INVALID);
    if (e.type == "CIRCLE") {
      out.group(0, "CIRCLE");
      out.group(8, e.layer);
      out.number(10, e.x), out.number(20, e.y), out.number(30, 0), out.number(40, e.r);
      continue;
    }
    for (const auto& s : sheet::segments(e)) writeSegment(out, e.layer, s);
  }
  out.group(0, "ENDSEC"), out.group(0, "EOF");
  return out.text();
}

namespace {

struct Tag {
  int code;
  std::string value;
};

std::vector<Tag> tags(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  if (lines.size() % 2) throw GeometryError(DXF_UNREADABLE);
  std::vector<Tag> out;
  for (size_t i = 0; i < lines.size(); i += 2) {
    size_t used = 0;
    int code = 0;
    try {
      code = std::stoi(lines[i], &used);
    } catch (const std::exception&) {
      throw GeometryError(DXF_UNREADABLE);
    }
    out.push_back({code, lines[i + 1]});
  }
  return out;
}

double numberOf(const std::string& v) {
  size_t used = 0;
  double d = 0;
  try {
    d = std::stod(v, &used);
  } catch (const std::exception&) {
    throw GeometryError(DXF_UNREADABLE);
  }
  if (used != v.size() || !std::isfinite(d)) throw GeometryError(DXF_UNREADABLE);
  return d;
}

sheet::SheetEntity entityOf(const std::string& type, const std::vector<Tag>& groups) {
  sheet::SheetEntity e;
  e.type = type;
  double v[64];
  bool has[64] = {};
  for (const auto& g : groups) {
    if (g.code == 8) e.layer = g.value;
    if (g.code >= 10 && g.code < 64) v[g.code] = numberOf(g.value), has[g.code] = true;
  }
  auto need = [&](std::initializer_list<int> codes) {
    for (int c : codes)
      if (!has[c]) throw GeometryError(DXF_UNREADABLE);
  };
  if (type == "LINE") {
    need({10, 20, 11, 21});
    e.points = {sheet::point(v[10], v[20]), sheet::point(v[11], v[21])};
  } else {
    need({10, 20, 40});
    e.points = {sheet::point(v[10], v[20])};
    e.x = v[10], e.y = v[20], e.r = v[40];
    if (!(e.r > 0)) throw GeometryError(DXF_UNREADABLE);
    if (type == "ARC") need({50, 51}), e.a0 = v[50], e.a1 = v[51];
  }
  return e;
}

}  // namespace

std::vector<sheet::SheetEntity> readPartDxf(const std::string& text) {
  const std::vector<Tag> all = tags(text);
  std::vector<sheet::SheetEntity> out;
  bool inEntities = false;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].code != 0) continue;
    const std::string& name = all[i].value;
    if (name == "SECTION" && i + 1 < all.size() && all[i + 1].code == 2)
      inEntities = all[i + 1].value == "ENTITIES";
    if (!inEntities || name == "SECTION" || name == "ENDSEC" || name == "EOF") continue;
    if (name != "LINE" && name != "ARC" && name != "CIRCLE") throw GeometryError(DXF_UNREADABLE);
    std::vector<Tag> groups;
    for (size_t j = i + 1; j < all.size() && all[j].code != 0; ++j) groups.push_back(all[j]);
    out.push_back(entityOf(name, groups));
  }
  if (out.empty()) throw GeometryError(DXF_UNREADABLE);
  sheet::bounds(out);
  return out;
}

}  // namespace sm::nesting
