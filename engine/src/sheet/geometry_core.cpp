/*
 * Turns sheet entities (LINE, CIRCLE, ARC, POLYLINE) into line and arc segments and measures them.
 * segments builds the pieces, and arcInfo reads an arc's start angle, direction, sweep and radius,
 * which bounds, along, segmentLength and svgPathData work from. Placements mirror, then turn, then
 * shift through Placement, which tx, transformEntity and placedBounds share. New points are built
 * through point, which throws the range error for a non-finite coordinate or one beyond
 * COORD_LIMIT.
 */
#include "sheetmetal/sheet/geometry_core.hpp"

#include <cmath>

#include "sheetmetal/number_text.hpp"
#include "sheetmetal/radian_tolerances.hpp"

namespace sm::sheet {
namespace {

constexpr double COORD_LIMIT = 1e7;  // mm, either axis
constexpr const char* NO_PATH_ERROR = "无法生成路径：";
constexpr const char* SVG_ERROR = "SVG坐标无效";

// A full arc's a1 - a0 within this of a non-zero multiple of 360.
constexpr double FULL_ARC_EPS = 1e-8;
// Axis points of an arc count when within this of its sweep (radians).
constexpr double SVG_SCALE = 1e8;  // svg numbers keep 8 decimals

Point arcPoint(double cx, double cy, double r, double degrees) {
  const double a = rad(degrees);
  return point(cx + r * std::cos(a), cy + r * std::sin(a));
}

Point vertex(const SheetEntity& e, size_t i) {
  // An entity with too few points, such as a LINE holding one, throws the range error instead of
  // reading past the vector.
  if (i >= e.points.size()) throw GeometryError(COORD_RANGE_ERROR);
  return point(e.points[i].x, e.points[i].y);
}

PathSegment arcSegment(Point start, Point end, Point center, bool clockwise) {
  return PathSegment{start, end, center, clockwise};
}

// Two half arcs from a0; the end reuses the start so the circle closes exactly.
std::vector<PathSegment> halfArcs(const SheetEntity& e, double a0, bool clockwise) {
  // For a0 = 30 counter-clockwise, the halves meet at 30 and 210 degrees.
  const double h = clockwise ? -180 : 180;
  const Point c = point(e.x, e.y);
  const Point p0 = arcPoint(e.x, e.y, e.r, a0);
  const Point p1 = arcPoint(e.x, e.y, e.r, a0 + h);
  return {arcSegment(p0, p1, c, clockwise), arcSegment(p1, p0, c, clockwise)};
}

// Centre of a bulged polyline segment: f = (1 - b²) / (4b) along the chord's normal.
PathSegment bulgeSegment(Point a, Point b, double bulge) {
  // Example: a = (0,0), b = (2,0) and bulge 1 give f = 0 and centre (1,0), a half circle. A
  // negative bulge runs clockwise.
  if (bulge == 0) return PathSegment{a, b, std::nullopt, false};
  const double f = (1 - bulge * bulge) / (4 * bulge);
  const Point c = point((a.x + b.x) / 2 - (b.y - a.y) * f, (a.y + b.y) / 2 + (b.x - a.x) * f);
  return arcSegment(a, b, c, bulge < 0);
}

std::vector<PathSegment> polylineSegments(const SheetEntity& e) {
  const size_t n = e.points.size();
  // A closed polyline adds a segment from the last vertex back to the first through (i + 1) % n.
  // An open one with n points has n - 1 segments, and none when empty. Missing bulges count as 0.
  const size_t count = e.closed ? n : (n > 0 ? n - 1 : 0);
  std::vector<PathSegment> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const double b = i < e.bulges.size() ? e.bulges[i] : 0;
    out.push_back(bulgeSegment(vertex(e, i), vertex(e, (i + 1) % n), b));
  }
  return out;
}

// Direction (degrees) of the unit vector at `degrees` after the placement
// without its translation.
double placedDirection(double degrees, const PartTransform& t) {
  // The zero shift moves only the unit vector's direction, giving an angle in atan2's range of
  // -180 to 180 degrees.
  const PartTransform turn{t.angle, t.mirrorX, t.mirrorY, 0, 0};
  const Point u = tx(Point{std::cos(rad(degrees)), std::sin(rad(degrees))}, turn);
  return deg(std::atan2(u.y, u.x));
}

struct BoxGrowth {
  bool any = false;
  Bounds b;
  void add(Point p) {
    if (!any) {
      b.minX = b.maxX = p.x;
      b.minY = b.maxY = p.y;
      any = true;
      return;
    }
    b.minX = std::min(b.minX, p.x);
    b.minY = std::min(b.minY, p.y);
    b.maxX = std::max(b.maxX, p.x);
    b.maxY = std::max(b.maxY, p.y);
  }
  Bounds result() const {
    Bounds r = b;
    r.width = r.maxX - r.minX;
    r.height = r.maxY - r.minY;
    return r;
  }
};

void addArcExtremes(BoxGrowth& box, const PathSegment& s) {
  const ArcInfo info = arcInfo(s);
  for (int k = 0; k < 4; ++k) {
    const double axis = rad(90.0 * k);
    // Each axis direction (0, 90, 180 and 270 degrees) joins the box when its angle from the
    // start, in the arc's direction, lies within the sweep plus ON_SWEEP_RAD. Example:
    // counter-clockwise from -10 to 10 degrees puts 0 degrees 10 degrees in, inside the 20-degree
    // sweep, so (cx + r, cy) counts; 90 degrees is 100 degrees in and does not.
    if (positiveAngle(info.direction * (axis - info.start)) <= info.sweep + ON_SWEEP_RAD)
      box.add(point(s.center->x + info.radius * std::cos(axis), s.center->y + info.radius * std::sin(axis)));
  }
}

void addSegment(BoxGrowth& box, const PathSegment& s) {
  box.add(s.start);
  box.add(s.end);
  if (s.isArc()) addArcExtremes(box, s);
}

// A placement with its turn's cosine and sine worked out once: a point
// placed through it equals tx's, to the last bit.
struct Placement {
  const PartTransform& t;
  double c, s;
  explicit Placement(const PartTransform& pt) : t(pt) {
    const double a = rad(pt.angle);
    c = std::cos(a);
    s = std::sin(a);
  }
  Point operator()(Point p) const {
    Point q = point(p.x, p.y);
    if (t.mirrorX) q.x = -q.x;
    if (t.mirrorY) q.y = -q.y;
    q = point(q.x * c - q.y * s, q.x * s + q.y * c);
    return point(q.x + t.dx, q.y + t.dy);
  }
};

}  // namespace

double rad(double degrees) { return degrees * PI / 180; }
double deg(double radians) { return radians * 180 / PI; }

Point point(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > COORD_LIMIT || std::fabs(y) > COORD_LIMIT)
    throw GeometryError(COORD_RANGE_ERROR);
  return Point{x, y};
}

Point rotate(Point p, double degrees) {
  const double a = rad(degrees);
  const double c = std::cos(a), s = std::sin(a);
  return point(p.x * c - p.y * s, p.x * s + p.y * c);
}

// Works out a cosine and sine on every call; code placing many points builds one Placement
// instead.
Point tx(Point p, const PartTransform& t) { return Placement(t)(p); }

bool fullArc(const SheetEntity& e) {
  // d = 360 and d = 720 both count as full. a0 == a1 gives d = 0, which fails the first test, so
  // such an arc is not full.
  const double d = std::fabs(e.a1 - e.a0);
  const double rest = std::fmod(d, 360.0);
  // a0 + 360 - a0 may come out one ulp short of 360: that arc is still full.
  return d > FULL_ARC_EPS && (rest < FULL_ARC_EPS || 360.0 - rest < FULL_ARC_EPS);
}

SheetEntity transformEntity(const SheetEntity& e, const PartTransform& t) {
  SheetEntity out = e;
  // Mirroring one axis reverses the turning sense, while mirroring both is a half turn and keeps
  // it. So bulges negate and arcs flip only when exactly one mirror is set.
  const bool mirrors = t.mirrorX != t.mirrorY;
  const Placement place(t);
  for (auto& p : out.points) p = place(p);
  if (mirrors)
    for (auto& b : out.bulges) b = -b;
  if (e.type == "ARC" || e.type == "CIRCLE") {
    const Point c = place(Point{e.x, e.y});
    out.x = c.x;
    out.y = c.y;
  }
  if (e.type == "ARC") {
    const bool wasFull = fullArc(e);
    out.clockwise = mirrors ? !e.clockwise : e.clockwise;
    out.a0 = placedDirection(e.a0, t);
    // A full arc keeps a whole turn from its new start, since placing a1 on its own would land on
    // a0 and leave no sweep.
    out.a1 = wasFull ? out.a0 + (out.clockwise ? -360 : 360) : placedDirection(e.a1, t);
  }
  return out;
}

// Any type besides these four throws with the type named.
std::vector<PathSegment> segments(const SheetEntity& e) {
  if (e.type == "LINE") return {PathSegment{vertex(e, 0), vertex(e, 1), std::nullopt, false}};
  if (e.type == "CIRCLE") return halfArcs(e, 0, false);
  if (e.type == "ARC") {
    if (fullArc(e)) return halfArcs(e, e.a0, e.clockwise);
    const Point c = point(e.x, e.y);
    return {arcSegment(arcPoint(e.x, e.y, e.r, e.a0), arcPoint(e.x, e.y, e.r, e.a1), c, e.clockwise)};
  }
  if (e.type == "POLYLINE") return polylineSegments(e);
  throw GeometryError(NO_PATH_ERROR + e.type);
}

// Two fmods bring negative angles up: -π/2 becomes 3π/2.
double positiveAngle(double a) { return std::fmod(std::fmod(a, TAU) + TAU, TAU); }

ArcInfo arcInfo(const PathSegment& s) {
  // value() throws for a straight segment, so this is for arcs only.
  const Point c = s.center.value();
  const double start = std::atan2(s.start.y - c.y, s.start.x - c.x);
  const double end = std::atan2(s.end.y - c.y, s.end.x - c.x);
  // Sweep runs from start to end in the arc's own direction. Start 0 and end π/2 give π/2
  // counter-clockwise but 3π/2 clockwise. Equal ends give 0, which is why full arcs are kept as
  // two halves.
  const int direction = s.clockwise ? -1 : 1;
  return ArcInfo{start, direction, positiveAngle(direction * (end - start)),
                 std::hypot(s.start.x - c.x, s.start.y - c.y)};
}

Point along(const PathSegment& s, double t) {
  if (!s.isArc()) return point(s.start.x + (s.end.x - s.start.x) * t, s.start.y + (s.end.y - s.start.y) * t);
  const ArcInfo info = arcInfo(s);
  const double a = info.start + info.direction * info.sweep * t;
  return point(s.center->x + info.radius * std::cos(a), s.center->y + info.radius * std::sin(a));
}

double segmentLength(const PathSegment& s) {
  if (!s.isArc()) return std::hypot(s.end.x - s.start.x, s.end.y - s.start.y);
  const ArcInfo info = arcInfo(s);
  return info.radius * info.sweep;
}

SheetEntity segmentEntity(const PathSegment& s, const std::string& layer) {
  SheetEntity e;
  e.layer = layer;
  if (!s.isArc()) {
    e.type = "LINE";
    e.points = {s.start, s.end};
    return e;
  }
  const Point c = *s.center;
  e.type = "ARC";
  e.points = {c};
  e.x = c.x;
  e.y = c.y;
  e.r = arcInfo(s).radius;
  // Angles come back from atan2 between -180 and 180 degrees; the centre is also the entity's
  // single point.
  e.a0 = deg(std::atan2(s.start.y - c.y, s.start.x - c.x));
  e.a1 = deg(std::atan2(s.end.y - c.y, s.end.x - c.x));
  e.clockwise = s.clockwise;
  return e;
}

Bounds bounds(const std::vector<SheetEntity>& entities) {
  BoxGrowth box;
  for (const auto& e : entities)
    for (const auto& s : segments(e)) addSegment(box, s);
  return box.result();
}

// Lines and polylines (nearly all of a part's points) are walked in place:
// no placed copy of the entity, no segment list.
Bounds placedBounds(const std::vector<SheetEntity>& entities, const PartTransform& t) {
  const Placement place(t);
  const bool mirrors = t.mirrorX != t.mirrorY;
  BoxGrowth box;
  std::vector<Point> at;
  for (const auto& e : entities) {
    if (e.type != "LINE" && e.type != "POLYLINE") {
      for (const auto& s : segments(transformEntity(e, t))) addSegment(box, s);
      continue;
    }
    at.clear();
    for (const auto& p : e.points) at.push_back(place(p));
    const size_t n = at.size();
    if (e.type == "LINE") {
      if (n < 2) throw GeometryError(COORD_RANGE_ERROR);
      addSegment(box, PathSegment{at[0], at[1], std::nullopt, false});
      continue;
    }
    const size_t count = e.closed ? n : (n > 0 ? n - 1 : 0);
    for (size_t i = 0; i < count; ++i) {
      const double b = i < e.bulges.size() ? e.bulges[i] : 0;
      // Bulges flip under a single mirror as in transformEntity, so both routes give the same box.
      addSegment(box, bulgeSegment(at[i], at[(i + 1) % n], mirrors ? -b : b));
    }
  }
  return box.result();
}

std::string svgCoord(double n) {
  if (!std::isfinite(n)) throw GeometryError(SVG_ERROR);
  // Rounds to 8 decimals: 0.123456789 scales to 12345678.9, rounds to 12345679 and becomes
  // 0.12345679.
  const double scaled = n * SVG_SCALE;
  // Beyond the scaled range there are no decimals left to round.
  if (!std::isfinite(scaled)) return numberText(n);
  return numberText(jsRound(scaled) / SVG_SCALE);
}

std::string svgPathData(const SheetEntity& e) {
  std::string out;
  for (const auto& s : segments(e)) {
    if (!out.empty()) out += ' ';
    out += "M " + svgCoord(s.start.x) + " " + svgCoord(s.start.y) + " ";
    if (!s.isArc()) {
      out += "L ";
    } else {
      const ArcInfo info = arcInfo(s);
      const std::string r = svgCoord(info.radius);
      // Each segment is its own M subpath. The large-arc flag is 1 only past a sweep of π, and the
      // sweep flag is 1 for counter-clockwise and 0 for clockwise.
      out += "A " + r + " " + r + " 0 " + (info.sweep > PI ? "1 " : "0 ") + (s.clockwise ? "0 " : "1 ");
    }
    out += svgCoord(s.end.x) + " " + svgCoord(s.end.y);
  }
  return out;
}

}  // namespace sm::sheet
