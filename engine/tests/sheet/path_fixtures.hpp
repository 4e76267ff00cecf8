// Small builders for cutting-path tests: entities, parts and layouts.
#pragma once

#include <string>
#include <vector>

#include "sheetmetal/sheet/cutting_paths.hpp"

namespace sm::sheet::fixtures {

// Builders default to the CUT layer; pass another layer for bend or mark lines.
inline SheetEntity line(double x0, double y0, double x1, double y1, const std::string& layer = "CUT") {
  SheetEntity e;
  e.type = "LINE";
  e.layer = layer;
  e.points = {{x0, y0}, {x1, y1}};
  return e;
}

// Fills both the centre point and x, y, r.
inline SheetEntity circle(double x, double y, double r, const std::string& layer = "CUT") {
  SheetEntity e;
  e.type = "CIRCLE";
  e.layer = layer;
  e.points = {{x, y}};
  e.x = x, e.y = y, e.r = r;
  return e;
}

inline SheetEntity polyline(std::vector<Point> pts, bool closed, const std::string& layer = "CUT") {
  SheetEntity e;
  e.type = "POLYLINE";
  e.layer = layer;
  e.points = std::move(pts);
  e.closed = closed;
  return e;
}

inline SheetEntity rect(double x0, double y0, double x1, double y1, const std::string& layer = "CUT") {
  return polyline({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true, layer);
}

// The same rectangle as rect(), counterclockwise, but as four separate LINE entities.
inline std::vector<SheetEntity> rectLines(double x0, double y0, double x1, double y1) {
  return {line(x0, y0, x1, y0), line(x1, y0, x1, y1), line(x1, y1, x0, y1), line(x0, y1, x0, y0)};
}

// The last two PlacedPart fields are left empty.
inline PlacedPart part(const std::string& id, std::vector<SheetEntity> entities) {
  return PlacedPart{id, std::move(entities), std::nullopt, nullptr};
}

// The lambda holds its own copy of the parts and returns them on each call, so the layout outlives
// the argument.
inline PartLayout layoutOf(std::vector<PlacedPart> parts) {
  PartLayout l;
  l.placed = [parts] { return parts; };
  return l;
}

}  // namespace sm::sheet::fixtures
