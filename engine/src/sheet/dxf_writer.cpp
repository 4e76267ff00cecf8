// The one DXF writer: a minimal R12 file of a layout's cutting paths, or in
// its source form every entity as drawn with circles kept whole.
#include <cmath>

#include "sheetmetal/number_text.hpp"
#include "sheetmetal/portable_atan2.hpp"
#include "sheetmetal/sheet/sheet_geometry.hpp"

namespace sm::sheet {
namespace {

constexpr const char* NUMBER_ERROR = "DXF 坐标无效";
constexpr const char* LAYER_ERROR = "图层名称无效";
constexpr double DECIMALS = 1e8;

class DxfText {
 public:
  explicit DxfText(bool fullPrecision) : full_(fullPrecision) {}

  void group(int code, const std::string& value) { text_ += std::to_string(code) + "\r\n" + value + "\r\n"; }
  void number(int code, double v) { group(code, numberText(rounded(v))); }
  // Degrees within [0, 360), reduced after rounding so 360 never appears.
  // Angles already in range stay untouched: adding 360 would lose their last digits.
  void angle(int code, double degrees) {
    double r = std::fmod(rounded(degrees), 360.0);
    if (r < 0) r += 360.0;
    if (r >= 360.0) r -= 360.0;
    group(code, numberText(r + 0.0));
  }
  std::string take() { return std::move(text_); }

 private:
  double rounded(double v) const {
    if (!std::isfinite(v)) throw GeometryError(NUMBER_ERROR);
    if (full_) return v;
    const double scaled = v * DECIMALS;
    return std::isfinite(scaled) ? jsRound(scaled) / DECIMALS : v;
  }

  bool full_;
  std::string text_;
};

void checkLayer(const std::string& layer) {
  if (layer.find_first_of("\r\n") != std::string::npos) throw GeometryError(LAYER_ERROR);
}

// The builds' hypot differ in the last digit; a square root is exact in
// both, so a radius written from end points reads the same in each.
double exactDistance(Point a, Point b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

void writeSegment(DxfText& out, const std::string& layer, const PathSegment& s) {
  if (!s.isArc()) {
    out.group(0, "LINE");
    out.group(8, layer);
    out.number(10, s.start.x);
    out.number(20, s.start.y);
    out.number(30, 0);
    out.number(11, s.end.x);
    out.number(21, s.end.y);
    out.number(31, 0);
    return;
  }
  const Point c = *s.center;
  // std::atan2's last digit differs between the builds; a file must read alike in each.
  const double a0 = deg(portableAtan2(s.start.y - c.y, s.start.x - c.x));
  const double a1 = deg(portableAtan2(s.end.y - c.y, s.end.x - c.x));
  out.group(0, "ARC");
  out.group(8, layer);
  out.number(10, c.x);
  out.number(20, c.y);
  out.number(30, 0);
  out.number(40, exactDistance(s.start, c));
  // DXF arcs run counter-clockwise.
  out.angle(50, s.clockwise ? a1 : a0);
  out.angle(51, s.clockwise ? a0 : a1);
}

// A circle's or an arc's record up to its radius. Checked like every other
// point before it is written.
void writeRound(DxfText& out, const char* type, const SheetEntity& e) {
  const Point c = point(e.x, e.y);
  out.group(0, type);
  out.group(8, e.layer);
  out.number(10, c.x);
  out.number(20, c.y);
  out.number(30, 0);
  out.number(40, e.r);
}

void writeCircle(DxfText& out, const SheetEntity& e) { writeRound(out, "CIRCLE", e); }

void writeArcRecord(DxfText& out, const SheetEntity& e, double from, double to) {
  writeRound(out, "ARC", e);
  // DXF arcs run counter-clockwise.
  out.angle(50, e.clockwise ? to : from);
  out.angle(51, e.clockwise ? from : to);
}

// The arc's own radius and angles, never recomputed from its end points: the
// builds' math libraries differ in the last digit of atan2 and hypot, and a
// project file must read the same in each. A full turn is two half arcs.
void writeArc(DxfText& out, const SheetEntity& e) {
  segments(e);  // validates centre, radius and angles as the path form would
  if (!fullArc(e)) return writeArcRecord(out, e, e.a0, e.a1);
  const double half = e.clockwise ? -180 : 180;
  writeArcRecord(out, e, e.a0, e.a0 + half);
  writeArcRecord(out, e, e.a0 + half, e.a0 + 2 * half);
}

void writeSourceForm(DxfText& out, const PartLayout& layout) {
  for (const auto& part : layout.placed ? layout.placed() : std::vector<PlacedPart>{})
    for (const auto& e : part.entities) {
      checkLayer(e.layer);
      if (e.type == "CIRCLE") {
        segments(e);  // validates centre and radius as the path form would
        writeCircle(out, e);
        continue;
      }
      if (e.type == "ARC") {
        writeArc(out, e);
        continue;
      }
      for (const auto& s : segments(e)) writeSegment(out, e.layer, s);
    }
}

}  // namespace

std::string layoutDxf(const PartLayout& layout, const DxfConfig& config) {
  DxfText out(config.fullPrecision);
  for (auto [code, value] : {std::pair{0, "SECTION"},
                             {2, "HEADER"},
                             {9, "$ACADVER"},
                             {1, "AC1009"},
                             {9, "$INSUNITS"},
                             {70, "4"},
                             {0, "ENDSEC"},
                             {0, "SECTION"},
                             {2, "ENTITIES"}})
    out.group(code, value);
  if (config.preserveSourceCircles) {
    writeSourceForm(out, layout);
  } else {
    for (const auto& path : cuttingPaths(layout, config.cutting)) {
      checkLayer(path.layer);
      for (const auto& s : path.segments) writeSegment(out, path.layer, s);
    }
  }
  out.group(0, "ENDSEC");
  out.group(0, "EOF");
  return out.take();
}

}  // namespace sm::sheet
