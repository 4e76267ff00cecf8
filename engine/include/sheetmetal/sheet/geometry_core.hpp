// Millimetre geometry of manufacturing: drawing entities, path segments,
// placements and boxes, and the pure functions over them. Everything is 1:1
// in millimetres with y pointing up; angles are degrees at every interface
// and counter-clockwise positive.
#pragma once

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sheetmetal/user_error.hpp"

namespace sm::sheet {

inline constexpr double TAU = 6.283185307179586;
inline constexpr double PI = TAU / 2;

// Every failure of this module: one complete user-facing sentence.
struct GeometryError : UserError {
  using UserError::UserError;
};

// A coordinate not finite or beyond what the geometry accepts.
inline constexpr const char* COORD_RANGE_ERROR = "几何坐标超出有效范围";

struct Point {
  double x = 0, y = 0;
};

// One drawing entity. Numbers that an entity of its type does not carry (or
// that were absent when it was read) are NaN, so using them fails the range
// check instead of passing silently.
struct SheetEntity {
  std::string type;  // "LINE", "ARC", "CIRCLE" or "POLYLINE"
  std::string layer;
  std::vector<Point> points;
  double x = NAN, y = NAN, r = NAN;  // ARC and CIRCLE: centre and radius
  double a0 = NAN, a1 = NAN;         // ARC: degrees, counter-clockwise from +x
  bool clockwise = false;            // ARC
  bool closed = false;               // POLYLINE
  std::vector<double> bulges;        // POLYLINE; empty reads as all zero
};

// Straight without a centre; with one, a circular arc from start to end,
// counter-clockwise unless clockwise. Never a whole circle.
struct PathSegment {
  Point start, end;
  std::optional<Point> center;
  bool clockwise = false;
  bool isArc() const { return center.has_value(); }
};

struct CutPath {
  nlohmann::json partId;  // as the layout gave it; null when none
  std::string layer;
  std::vector<PathSegment> segments;
  std::optional<bool> closed;  // ordered paths only
  std::optional<double> area;  // mm², ordered paths only
};

// Applied as: mirror x, mirror y, rotation about the part origin, translation.
struct PartTransform {
  double angle = 0;
  bool mirrorX = false, mirrorY = false;
  double dx = 0, dy = 0;
};

struct SheetAnnotation {
  double x = 0, y = 0, height = 0;
  std::string text;
  double angle = 0;
  std::string anchor;  // "start", "middle" or "end"
};

struct Bounds {
  double minX = 0, minY = 0, maxX = 0, maxY = 0, width = 0, height = 0;
};

struct PlacedPart {
  std::string id;
  std::vector<SheetEntity> entities;  // already placed on the sheet
  std::optional<Bounds> bounds;       // computed when absent
  nlohmann::json source;              // the part's source record, or null
};

struct Stock {
  double width = 0, height = 0;
};

// What every path function takes. `part` may be empty; a failing or empty
// lookup counts as no set.
struct PartLayout {
  std::function<std::vector<PlacedPart>()> placed;
  std::function<std::optional<PlacedPart>(const std::string& id)> part;
  std::optional<Stock> stock;
};

double rad(double degrees);
double deg(double radians);

// Checked construction: both finite and within 1e7 mm.
Point point(double x, double y);
Point rotate(Point p, double degrees);
Point tx(Point p, const PartTransform& t);
SheetEntity transformEntity(const SheetEntity& e, const PartTransform& t);

// a1 - a0 a non-zero whole multiple of 360.
bool fullArc(const SheetEntity& e);
std::vector<PathSegment> segments(const SheetEntity& e);

double positiveAngle(double a);

struct ArcInfo {
  double start;   // radians, atan2 of start about the centre
  int direction;  // +1 counter-clockwise, -1 clockwise
  double sweep;   // radians, 0 <= sweep < 2π
  double radius;
};
ArcInfo arcInfo(const PathSegment& s);  // s must be an arc
Point along(const PathSegment& s, double t);
double segmentLength(const PathSegment& s);
SheetEntity segmentEntity(const PathSegment& s, const std::string& layer);

// Box of every segment of every entity with exact arc extremes; also the
// validation of an entity list (unknown type, coordinate out of range).
Bounds bounds(const std::vector<SheetEntity>& entities);
// The same box of the entities as placed by `t`, equal to the last bit to
// bounds() of their transformEntity copies, without making those.
Bounds placedBounds(const std::vector<SheetEntity>& entities, const PartTransform& t);

// Even-odd: inside an odd number of the contours, whatever their winding.
bool insideContours(Point p, const std::vector<std::vector<PathSegment>>& contours);
// The same test against one contour, without gathering it into a list.
bool insideContour(Point p, const std::vector<PathSegment>& contour);
bool insideContours(Point p, const std::vector<CutPath>& contours);

std::string svgCoord(double n);
std::string svgPathData(const SheetEntity& e);

}  // namespace sm::sheet
