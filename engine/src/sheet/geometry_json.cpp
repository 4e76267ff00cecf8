/*
 * Converts the sheet geometry types (points, entities, path segments, cut paths, transforms,
 * annotations, bounds, placed parts and arc info) to and from the JSON library's values through
 * to_json/from_json overloads, which the library finds for `get<T>()` and for assignment. Reading
 * is lenient: the helpers turn absent or wrongly typed fields into NaN, false, an empty string or
 * an empty list, and each from_json starts from a default value. Writing leaves out unset
 * optionals and non-finite entity numbers. Bulges are the one field where a wrongly typed value
 * throws GeometryError.
 */
#include "sheetmetal/sheet/geometry_json.hpp"

#include <cmath>

namespace sm::sheet {
namespace {

// A number field; null or absent gives `absent`, any other non-number NaN.
double number(const Json& j, const char* key, double absent = NAN) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return absent;
  // A string such as "5" gives NaN, not 5, even when `absent` is 0.
  return it->is_number() ? it->get<double>() : NAN;
}

bool flag(const Json& j, const char* key) {
  const auto it = j.find(key);
  // Only a JSON true counts; the string "true" or the number 1 read as false.
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

std::string text(const Json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An absent bulge is straight; anything else that is not a number is refused
// here, since a NaN bulge would otherwise leave again as null.
double bulge(const Json& b) {
  if (b.is_null()) return 0;
  if (!b.is_number()) throw GeometryError(COORD_RANGE_ERROR);
  return b.get<double>();
}

void putIfFinite(Json& j, const char* key, double v) {
  // Leaving NaN or an infinity out means number() reads the key back as NaN. An infinite value
  // therefore also returns as NaN.
  if (std::isfinite(v)) j[key] = v;
}

template <class T>
std::vector<T> list(const Json& j, const char* key) {
  const auto it = j.find(key);
  // Each element goes through the element type's own from_json, so Point elements get the same NaN
  // defaults.
  if (it == j.end() || !it->is_array()) return {};
  return it->get<std::vector<T>>();
}

}  // namespace

void to_json(Json& j, const Point& p) { j = Json{{"x", p.x}, {"y", p.y}}; }
// An absent coordinate becomes NaN, not 0, unlike the transform fields below.
void from_json(const Json& j, Point& p) { p = Point{number(j, "x"), number(j, "y")}; }

void to_json(Json& j, const SheetEntity& e) {
  j = Json{{"type", e.type}, {"layer", e.layer}, {"points", e.points}};
  for (auto [key, v] : {std::pair{"x", e.x}, {"y", e.y}, {"r", e.r}, {"a0", e.a0}, {"a1", e.a1}})
    putIfFinite(j, key, v);
  // clockwise is written only for ARC and closed only for POLYLINE, but from_json reads both for
  // any type and defaults them to false.
  if (e.type == "ARC") j["clockwise"] = e.clockwise;
  if (e.type == "POLYLINE") j["closed"] = e.closed;
  if (!e.bulges.empty()) j["bulges"] = e.bulges;
}

void from_json(const Json& j, SheetEntity& e) {
  // Resetting first keeps values from an earlier use of `e` out of fields this read leaves alone.
  e = SheetEntity{};
  e.type = text(j, "type");
  e.layer = text(j, "layer");
  e.points = list<Point>(j, "points");
  e.x = number(j, "x");
  e.y = number(j, "y");
  e.r = number(j, "r");
  e.a0 = number(j, "a0");
  e.a1 = number(j, "a1");
  e.clockwise = flag(j, "clockwise");
  e.closed = flag(j, "closed");
  // A null element becomes 0 rather than being dropped, so each bulge keeps its position in the
  // list.
  if (auto it = j.find("bulges"); it != j.end() && it->is_array())
    for (const auto& b : *it) e.bulges.push_back(bulge(b));
}

void to_json(Json& j, const PathSegment& s) {
  j = Json{{"start", s.start}, {"end", s.end}};
  // A center marks the segment as an arc; without one, clockwise is not written and reads back as
  // false.
  if (s.center) {
    j["center"] = *s.center;
    j["clockwise"] = s.clockwise;
  }
}

void from_json(const Json& j, PathSegment& s) {
  s = PathSegment{};
  // An absent start or end reads as an empty object, which gives a point with NaN coordinates.
  s.start = j.value("start", Json::object()).get<Point>();
  s.end = j.value("end", Json::object()).get<Point>();
  if (auto it = j.find("center"); it != j.end() && it->is_object()) s.center = it->get<Point>();
  s.clockwise = flag(j, "clockwise");
}

void to_json(Json& j, const CutPath& c) {
  j = Json{{"partId", c.partId}, {"layer", c.layer}, {"segments", c.segments}};
  if (c.closed) j["closed"] = *c.closed;
  if (c.area) j["area"] = *c.area;
}

void from_json(const Json& j, CutPath& c) {
  c = CutPath{};
  // partId stays raw JSON (a string, a number or null); the ordering code keys strings directly
  // and treats other ids separately.
  c.partId = j.value("partId", Json());
  c.layer = text(j, "layer");
  c.segments = list<PathSegment>(j, "segments");
  // closed and area stay unset unless they have the right JSON type; orderedPaths fills both in
  // before ordering.
  if (auto it = j.find("closed"); it != j.end() && it->is_boolean()) c.closed = it->get<bool>();
  if (auto it = j.find("area"); it != j.end() && it->is_number()) c.area = it->get<double>();
}

void to_json(Json& j, const PartTransform& t) {
  j = Json{{"angle", t.angle}, {"mirrorX", t.mirrorX}, {"mirrorY", t.mirrorY}, {"dx", t.dx}, {"dy", t.dy}};
}

void from_json(const Json& j, PartTransform& t) {
  // Absent angle and offsets give 0, and absent mirror flags give false, so an empty object is the
  // identity transform.
  t = PartTransform{number(j, "angle", 0), flag(j, "mirrorX"), flag(j, "mirrorY"), number(j, "dx", 0),
                    number(j, "dy", 0)};
}

void to_json(Json& j, const SheetAnnotation& a) {
  j = Json{{"x", a.x},       {"y", a.y},         {"height", a.height},
           {"text", a.text}, {"angle", a.angle}, {"anchor", a.anchor}};
}

void from_json(const Json& j, SheetAnnotation& a) {
  // Only the angle defaults to 0; an absent x, y or height gives NaN.
  a = SheetAnnotation{number(j, "x"),  number(j, "y"),        number(j, "height"),
                      text(j, "text"), number(j, "angle", 0), text(j, "anchor")};
}

void to_json(Json& j, const Bounds& b) {
  j = Json{{"minX", b.minX}, {"minY", b.minY},   {"maxX", b.maxX},
           {"maxY", b.maxY}, {"width", b.width}, {"height", b.height}};
}

void from_json(const Json& j, Bounds& b) {
  b = Bounds{number(j, "minX"), number(j, "minY"),  number(j, "maxX"),
             number(j, "maxY"), number(j, "width"), number(j, "height")};
}

void to_json(Json& j, const PlacedPart& p) {
  j = Json{{"id", p.id}, {"entities", p.entities}};
  if (p.bounds) j["bounds"] = *p.bounds;
  // A null source is left out, and reading an absent source gives null again; the ordering code
  // then asks the layout's lookup for it.
  if (!p.source.is_null()) j["source"] = p.source;
}

void from_json(const Json& j, PlacedPart& p) {
  p = PlacedPart{};
  p.id = text(j, "id");
  p.entities = list<SheetEntity>(j, "entities");
  if (auto it = j.find("bounds"); it != j.end() && it->is_object()) p.bounds = it->get<Bounds>();
  p.source = j.value("source", Json());
}

void to_json(Json& j, const ArcInfo& a) {
  // ArcInfo is only written here; there is no matching from_json.
  j = Json{{"start", a.start}, {"direction", a.direction}, {"sweep", a.sweep}, {"radius", a.radius}};
}

}  // namespace sm::sheet
