/*
 * Tests the sheet geometry core: coordinate range checks, part transforms, the split of entities
 * into path segments, bounds, placed entities, arc helpers, SVG path text and JSON round trips.
 * The builders below make CUT-layer entities, and each test builds its own. expectPoint and
 * expectBounds compare within EPS. expectError runs a callable and requires a GeometryError whose
 * what() equals the given text exactly. Where a result must match bit for bit, as placed bounds
 * must, the tests use EXPECT_EQ instead of a tolerance.
 */
#include "sheetmetal/sheet/geometry_core.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sheetmetal/sheet/geometry_json.hpp"

namespace {

using namespace sm::sheet;

// Absolute tolerance for the NEAR checks; tests that need bit-exact results use EXPECT_EQ and skip
// it.
constexpr double EPS = 1e-9;
// Exact text of the error for non-finite or out-of-range coordinates; it is compared to what(), so
// a change to the library's message must be made here as well.
const char* const COORD_ERROR = "几何坐标超出有效范围";

void expectPoint(Point p, double x, double y) {
  EXPECT_NEAR(p.x, x, EPS);
  EXPECT_NEAR(p.y, y, EPS);
}

// Also checks width and height against max minus min, so a Bounds with stale size fields fails
// even when its corners are right.
void expectBounds(const Bounds& b, double minX, double minY, double maxX, double maxY) {
  EXPECT_NEAR(b.minX, minX, EPS);
  EXPECT_NEAR(b.minY, minY, EPS);
  EXPECT_NEAR(b.maxX, maxX, EPS);
  EXPECT_NEAR(b.maxY, maxY, EPS);
  EXPECT_NEAR(b.width, maxX - minX, EPS);
  EXPECT_NEAR(b.height, maxY - minY, EPS);
}

// Only GeometryError is caught: any other exception escapes and fails the test, and a call that
// returns normally is recorded as a failure.
template <class F>
void expectError(F&& f, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "no error, expected " << message;
  } catch (const GeometryError& e) {
    EXPECT_EQ(e.what(), message);
  }
}

// Puts the centre both in the point list and in x, y, with r as the radius.
SheetEntity circle(double x, double y, double r) {
  SheetEntity e{"CIRCLE", "CUT", {{x, y}}};
  e.x = x, e.y = y, e.r = r;
  return e;
}

// Reuses circle() centred on the origin; a0 and a1 are in degrees, and clockwise picks the
// direction of travel from a0 to a1.
SheetEntity arc(double r, double a0, double a1, bool clockwise) {
  SheetEntity e = circle(0, 0, r);
  e.type = "ARC";
  e.a0 = a0, e.a1 = a1, e.clockwise = clockwise;
  return e;
}

SheetEntity line(Point a, Point b) { return SheetEntity{"LINE", "CUT", {a, b}}; }

// With no bulges every segment is straight.
SheetEntity polyline(std::vector<Point> pts, bool closed, std::vector<double> bulges = {}) {
  SheetEntity e{"POLYLINE", "CUT", std::move(pts)};
  e.closed = closed;
  e.bulges = std::move(bulges);
  return e;
}

// ±1e7 is accepted exactly, while 10000000.001, NaN and ±infinity are refused.
TEST(SheetPoint, RangeGate) {
  expectPoint(point(1e7, -1e7), 1e7, -1e7);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, double> refused[] = {
      {10000000.001, 0}, {0, -10000000.001}, {nan, 0}, {0, inf}, {-inf, 0}};
  for (auto [x, y] : refused) expectError([&] { point(x, y); }, COORD_ERROR);
  // A computed point is checked too.
  expectError([] { rotate({9e6, 9e6}, 45); }, COORD_ERROR);
  expectError([] { tx({9e6, 0}, PartTransform{0, false, false, 2e6, 0}); }, COORD_ERROR);
}

// Example from the first case: mirrorX negates x, so (1, 0) becomes (-1, 0); a 90° turn gives (0,
// -1); dx 10 gives (10, -1). An empty transform is the identity.
TEST(SheetTransform, MirrorsThenRotatesThenTranslates) {
  struct Case {
    PartTransform t;
    Point in, out;
  } cases[] = {
      {{90, true, false, 10, 0}, {1, 0}, {10, -1}},
      {{0, false, true, 0, 0}, {1, 2}, {1, -2}},
      {{180, true, true, 1, 1}, {1, 2}, {2, 3}},
      {{}, {3, 4}, {3, 4}},
  };
  for (const auto& c : cases) expectPoint(tx(c.in, c.t), c.out.x, c.out.y);
}

TEST(SheetSegments, CircleIsTwoCounterClockwiseHalves) {
  // A full circle becomes two half arcs, (5,0)→(-5,0) then back to (5,0), both counterclockwise.
  const auto s = segments(circle(0, 0, 5));
  ASSERT_EQ(s.size(), 2u);
  expectPoint(s[0].start, 5, 0);
  expectPoint(s[0].end, -5, 0);
  expectPoint(s[1].end, 5, 0);
  EXPECT_FALSE(s[0].clockwise || s[1].clockwise);
  expectBounds(bounds({circle(0, 0, 5)}), -5, -5, 5, 5);
}

TEST(SheetSegments, ArcAcrossZeroInBothDirections) {
  // c10 and s10 are the x and y of the endpoints at ±10° on a radius-10 arc.
  const double r = 10, c10 = r * std::cos(rad(10)), s10 = r * std::sin(rad(10));
  const auto ccw = segments(arc(r, 350, 10, false));
  ASSERT_EQ(ccw.size(), 1u);
  EXPECT_NEAR(arcInfo(ccw[0]).sweep, rad(20), EPS);
  expectBounds(bounds({arc(r, 350, 10, false)}), c10, -s10, r, s10);  // includes the point at 0°
  const auto cw = segments(arc(r, 350, 10, true));
  EXPECT_NEAR(arcInfo(cw[0]).sweep, rad(340), EPS);
  expectBounds(bounds({arc(r, 350, 10, true)}), -r, -r, c10, r);  // 90°, 180°, 270°, not 0°
}

TEST(SheetSegments, FullArcsAreTwoHalves) {
  struct Case {
    double a0, a1;
    bool clockwise;
    double mid;  // angle of the half-way point
  } cases[] = {{30, 390, false, 210},
               {30, -330, true, -150},
               {0, 720, false, 180},
               {45, 45 + 360 * (1 + 1e-12), false, 225}};
  for (const auto& c : cases) {
    const auto s = segments(arc(2, c.a0, c.a1, c.clockwise));
    ASSERT_EQ(s.size(), 2u) << c.a0 << " " << c.a1;
    expectPoint(s[0].end, 2 * std::cos(rad(c.mid)), 2 * std::sin(rad(c.mid)));
    // The second half must end exactly on the first half's start, so the loop closes without a
    // gap.
    EXPECT_EQ(s[1].end.x, s[0].start.x);
    EXPECT_EQ(s[1].end.y, s[0].start.y);
    EXPECT_EQ(s[0].clockwise, c.clockwise);
  }
  // A zero span, or one of 1e-9°, is not taken as a full turn.
  EXPECT_FALSE(fullArc(arc(2, 30, 30, false)));
  EXPECT_FALSE(fullArc(arc(2, 30, 30 + 1e-9, false)));
}

TEST(SheetSegments, PolylinesAndBulges) {
  const std::vector<Point> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // A closed square adds the closing edge (four segments); the open square has three.
  EXPECT_EQ(segments(polyline(square, true)).size(), 4u);
  EXPECT_EQ(segments(polyline(square, false)).size(), 3u);
  // Bulge 1 on the chord (0,0)→(2,0) is a counterclockwise semicircle about (1,0): starting at
  // 180° and turning counterclockwise, its midpoint is (1,-1) and its length is π. The second
  // bulge has no segment to apply to.
  const auto half = segments(polyline({{0, 0}, {2, 0}}, false, {1, 0}));
  ASSERT_EQ(half.size(), 1u);
  ASSERT_TRUE(half[0].isArc());
  expectPoint(*half[0].center, 1, 0);
  EXPECT_FALSE(half[0].clockwise);
  expectPoint(along(half[0], 0.5), 1, -1);
  EXPECT_NEAR(segmentLength(half[0]), M_PI, EPS);
  // A negative bulge turns clockwise and passes through (1, 1).
  const auto back = segments(polyline({{0, 0}, {2, 0}}, false, {-1}));
  EXPECT_TRUE(back[0].clockwise);
  expectPoint(along(back[0], 0.5), 1, 1);
  // The closing segment of a closed polyline takes the last bulge.
  const auto closed = segments(polyline({{0, 0}, {2, 0}}, true, {0, 1}));
  ASSERT_EQ(closed.size(), 2u);
  EXPECT_FALSE(closed[0].isArc());
  // The closing segment runs (2,0)→(0,0) with bulge 1, counterclockwise from 0° through 90°, so
  // its midpoint is (1, 1).
  expectPoint(along(closed[1], 0.5), 1, 1);
}

TEST(SheetSegments, RefusesUnknownTypesAndMissingPoints) {
  // The message names the refused type. In bounds, one bad entity fails the whole list.
  expectError([] { segments(SheetEntity{"SPLINE", "CUT", {{0, 0}}}); }, "无法生成路径：SPLINE");
  expectError([] { bounds({line({0, 0}, {1, 1}), SheetEntity{"TEXT", "MARK", {}}}); }, "无法生成路径：TEXT");
  expectError([] { segments(SheetEntity{"LINE", "CUT", {{0, 0}}}); }, COORD_ERROR);
  expectError([] { segments(SheetEntity{"CIRCLE", "CUT", {{0, 0}}}); }, COORD_ERROR);  // no radius
  // The end x of 1e7 + 1 is past the limit.
  expectError([] { bounds({line({0, 0}, {1e7 + 1, 0})}); }, COORD_ERROR);
}

TEST(SheetBounds, EmptyIsZero) {
  // An empty list gives all-zero bounds. The line's corners are sorted per axis: (2,3) and (-1,7)
  // give min (-1,3) and max (2,7).
  expectBounds(bounds({}), 0, 0, 0, 0);
  expectBounds(bounds({line({2, 3}, {-1, 7})}), -1, 3, 2, 7);
}

// The view's outline bounds skip the placed copy: they must equal the copy's
// bounds bit for bit, or a part at the sheet's edge could read as outside.
TEST(SheetBounds, PlacedBoundsEqualBoundsOfThePlacedCopy) {
  // Covers every entity kind, including a single-point polyline, mixed bulges and arcs crossing 0°
  // in both directions.
  const std::vector<SheetEntity> part = {
      line({0.1, 0.2}, {33.3, -7.7}),
      polyline({{0, 0}, {10, 0}, {10, 5}, {0.3, 5.7}}, true, {0, 0.41, -0.7}),
      polyline({{-4, 1}, {2, 9}}, false, {1}),
      polyline({{5, 5}}, false),
      circle(3.3, 4.4, 1.1),
      arc(2.5, 350, 20, false),
      arc(2.5, 10, 370, true),
  };
  // Poses include non-right and negative angles, every mirror combination, a 1e-9 offset and
  // translations in the millions.
  const std::vector<PartTransform> poses = {
      {},
      {90, false, false, 100, 200},
      {180, true, false, -5, 0.1},
      {270, false, true, 3, 3},
      {37.5, true, true, 1234.5678, 98.7},
      {-0.25, false, true, 0, -1e-9},
      {359.75, true, false, 1e6, 2e6},
  };
  for (const auto& t : poses) {
    std::vector<SheetEntity> placed;
    for (const auto& e : part) placed.push_back(transformEntity(e, t));
    const Bounds want = bounds(placed), got = placedBounds(part, t);
    // EXPECT_EQ, not NEAR: any rounding difference between the two paths fails here.
    for (auto [a, b] : {std::pair{got.minX, want.minX},
                        {got.minY, want.minY},
                        {got.maxX, want.maxX},
                        {got.maxY, want.maxY},
                        {got.width, want.width},
                        {got.height, want.height}})
      EXPECT_EQ(a, b) << "angle " << t.angle;
  }
  // placedBounds must refuse the same inputs as bounds. Here x 1 moved by 1e7 leaves the range.
  expectError(
      [] {
        placedBounds({line({0, 0}, {1, 0})}, PartTransform{0, false, false, 1e7, 0});
      },
      COORD_ERROR);
  expectError([] { placedBounds({SheetEntity{"LINE", "CUT", {{0, 0}}}}, PartTransform{}); }, COORD_ERROR);
  expectError(
      [] {
        placedBounds({SheetEntity{"SPLINE", "CUT", {{0, 0}}}}, PartTransform{});
      },
      "无法生成路径：SPLINE");
}

TEST(SheetTransformEntity, ArcsKeepTheirPhysicalShape) {
  // Mirroring the quarter 0°→90° in x maps its start to 180° and its end to 90°, so to keep the
  // same physical arc it turns clockwise.
  const SheetEntity quarter = arc(1, 0, 90, false);
  const SheetEntity mirrored = transformEntity(quarter, PartTransform{0, true, false, 0, 0});
  EXPECT_NEAR(mirrored.a0, 180, EPS);
  EXPECT_NEAR(mirrored.a1, 90, EPS);
  EXPECT_TRUE(mirrored.clockwise);
  // Both mirrors together act as a half turn: (1,0) goes to (-1,0) and (0,1) to (0,-1), still
  // counterclockwise with a sweep of π/2.
  const SheetEntity both = transformEntity(quarter, PartTransform{0, true, true, 0, 0});
  EXPECT_FALSE(both.clockwise);
  const auto s = segments(both);
  expectPoint(s[0].start, -1, 0);
  expectPoint(s[0].end, 0, -1);
  EXPECT_NEAR(arcInfo(s[0]).sweep, PI / 2, EPS);
  // The input is left as it was.
  EXPECT_EQ(quarter.a0, 0);
  EXPECT_FALSE(quarter.clockwise);
}

TEST(SheetTransformEntity, PlacedCentreAndBulges) {
  // Centre (1, 0): mirrorY keeps it, 90° gives (0, 1) and the offset gives (5, 6). The radius is
  // unchanged.
  const PartTransform t{90, false, true, 5, 5};
  const SheetEntity c = transformEntity(circle(1, 0, 2), t);
  expectPoint({c.x, c.y}, 5, 6);
  expectPoint(c.points[0], 5, 6);
  EXPECT_EQ(c.r, 2);
  // A single mirror reverses turning direction, so every bulge changes sign. With both mirrors the
  // flips cancel and the bulges are kept.
  const SheetEntity p = transformEntity(polyline({{0, 0}, {2, 0}}, false, {0.5, -0.25}), t);
  EXPECT_EQ(p.bulges, (std::vector<double>{-0.5, 0.25}));
  const SheetEntity kept =
      transformEntity(polyline({{0, 0}, {2, 0}}, false, {0.5}), PartTransform{30, true, true, 0, 0});
  EXPECT_EQ(kept.bulges, std::vector<double>{0.5});
}

// a0 + 360 - a0 is often one ulp short of 360; the placed arc must stay whole.
TEST(SheetTransformEntity, FullArcStaysFull) {
  const PartTransform placements[] = {{0, false, false, 0, 0},
                                      {37.5, false, false, 3, 4},
                                      {0, true, false, 0, 0},
                                      {123.456, false, true, -7, 1},
                                      {-200, true, true, 0, 0}};
  // Start angles step by 7.3° across (-179, 180), each tried under every placement, mirrors and
  // odd angles included.
  for (double a0 = -179; a0 < 180; a0 += 7.3) {
    for (const auto& t : placements) {
      const SheetEntity placed = transformEntity(arc(3, a0, a0 + 360, false), t);
      EXPECT_TRUE(fullArc(placed)) << a0 << " " << placed.a0 << " " << placed.a1;
      EXPECT_EQ(segments(placed).size(), 2u);
      // A clockwise arc must have a1 below a0, and a counterclockwise one a1 above it.
      EXPECT_EQ(placed.a1 - placed.a0 < 0, placed.clockwise);
      // Radius 3, so a whole turn is 6 wide.
      EXPECT_NEAR(bounds({placed}).width, 6, EPS);
    }
  }
}

TEST(SheetArcs, PositiveAngleAndSegmentEntity) {
  // Results fall in [0, 2π): -1e-17 must give exactly 0 rather than a value that rounds up to 2π,
  // and TAU itself must come out below TAU.
  EXPECT_EQ(positiveAngle(-1e-17), 0);
  EXPECT_NEAR(positiveAngle(-PI / 2), 3 * PI / 2, EPS);
  EXPECT_NEAR(positiveAngle(5 * PI), PI, EPS);
  EXPECT_LT(positiveAngle(TAU), TAU);
  // Quarter turn about the origin from (0,2) to (-2,0), counterclockwise (direction 1). Radius 2
  // gives a length of 2·π/2 = π.
  const PathSegment s{{0, 2}, {-2, 0}, Point{0, 0}, false};
  const ArcInfo info = arcInfo(s);
  EXPECT_EQ(info.direction, 1);
  EXPECT_NEAR(info.sweep, PI / 2, EPS);
  EXPECT_NEAR(info.radius, 2, EPS);
  EXPECT_NEAR(segmentLength(s), PI, EPS);
  // segmentEntity turns it into an ARC from 90° to 180° on the given layer, and segments()
  // restores the same endpoints.
  const SheetEntity e = segmentEntity(s, "BEND");
  EXPECT_EQ(e.type, "ARC");
  EXPECT_EQ(e.layer, "BEND");
  EXPECT_NEAR(e.a0, 90, EPS);
  EXPECT_NEAR(e.a1, 180, EPS);
  EXPECT_NEAR(e.r, 2, EPS);
  const auto back = segments(e);
  expectPoint(back[0].start, 0, 2);
  expectPoint(back[0].end, -2, 0);
  // A segment without a centre becomes a LINE.
  const SheetEntity l = segmentEntity(PathSegment{{1, 2}, {3, 4}}, "CUT");
  EXPECT_EQ(l.type, "LINE");
  expectPoint(l.points[1], 3, 4);
  EXPECT_NEAR(segmentLength(PathSegment{{0, 0}, {3, 4}}), 5, EPS);
}

TEST(SheetSvg, CoordinatesAndPathData) {
  // Coordinates round to 8 decimals: 0.123456789 is written as 0.12345679.
  EXPECT_EQ(svgPathData(line({0, 0}, {10, 0.123456789})), "M 0 0 L 10 0.12345679");
  // Tiny values that survive rounding keep exponent form; values that round to zero print "0" with
  // no sign; huge values use an exponent; NaN is refused.
  EXPECT_EQ(svgCoord(5e-7), "5e-7");
  EXPECT_EQ(svgCoord(4e-9), "0");
  EXPECT_EQ(svgCoord(-4e-9), "0");
  EXPECT_EQ(svgCoord(1e300), "1e+300");
  expectError([] { svgCoord(std::nan("")); }, "SVG坐标无效");
  // Clockwise 270°: large arc, sweep flag 0.
  EXPECT_EQ(svgPathData(arc(10, 90, 180, true)), "M 0 10 A 10 10 0 1 0 -10 0");
  // Counterclockwise 90°: small arc, sweep flag 1.
  EXPECT_EQ(svgPathData(arc(10, 0, 90, false)), "M 10 0 A 10 10 0 0 1 0 10");
  // Each polyline segment is its own M…L subpath, so shared vertices repeat. A single point gives
  // an empty string.
  EXPECT_EQ(svgPathData(polyline({{0, 0}, {1, 0}, {1, 1}}, false)), "M 0 0 L 1 0 M 1 0 L 1 1");
  EXPECT_EQ(svgPathData(polyline({{0, 0}}, false)), "");
}

TEST(SheetJson, FieldNamesAndAbsentValues) {
  // Written JSON must equal the parsed input, so field names and the set of written fields are
  // fixed.
  const Json arcJson = Json::parse(R"({"type":"ARC","layer":"CUT","points":[{"x":1,"y":2}],"x":1,"y":2,"r":3,
    "a0":0,"a1":90,"clockwise":true})");
  const SheetEntity e = arcJson.get<SheetEntity>();
  EXPECT_EQ(Json(e), arcJson);
  const Json lineJson =
      Json::parse(R"({"type":"LINE","layer":"BEND","points":[{"x":0,"y":0},{"x":1,"y":1}]})");
  EXPECT_EQ(Json(lineJson.get<SheetEntity>()), lineJson);
  // Missing closed and bulges read as false and empty.
  const SheetEntity poly = Json::parse(R"({"type":"POLYLINE","layer":"CUT","points":[]})").get<SheetEntity>();
  EXPECT_FALSE(poly.closed);
  EXPECT_TRUE(poly.bulges.empty());
  const SheetEntity gaps =
      Json::parse(R"({"type":"POLYLINE","points":[],"bulges":[null,0.5]})").get<SheetEntity>();
  // A null bulge reads as 0. A non-number bulge raises the coordinate error.
  EXPECT_EQ(gaps.bulges, (std::vector<double>{0, 0.5}));
  expectError([] { Json::parse(R"({"type":"POLYLINE","bulges":["x"]})").get<SheetEntity>(); }, COORD_ERROR);
  // Missing transform fields default to 0 and false.
  const PartTransform t = Json::parse(R"({"mirrorY":true})").get<PartTransform>();
  EXPECT_EQ(t.angle, 0);
  EXPECT_EQ(t.dx, 0);
  EXPECT_TRUE(t.mirrorY && !t.mirrorX);
  const Json seg = Json::parse(
      R"({"start":{"x":0,"y":0},"end":{"x":1,"y":0},"center":{"x":0.5,"y":0},"clockwise":false})");
  EXPECT_EQ(Json(seg.get<PathSegment>()), seg);
  // Empty bounds serialise as six zeros.
  EXPECT_EQ(Json(bounds({})), Json::parse(R"({"minX":0,"minY":0,"maxX":0,"maxY":0,"width":0,"height":0})"));
  const Json path = Json::parse(R"({"partId":"p1","layer":"CUT","segments":[],"closed":true,"area":12.5})");
  EXPECT_EQ(Json(path.get<CutPath>()), path);
  const Json note = Json::parse(R"({"x":1,"y":2,"height":3.5,"text":"R5","angle":0,"anchor":"middle"})");
  EXPECT_EQ(Json(note.get<SheetAnnotation>()), note);
}

}  // namespace
