/*
 * Checks autoNest and utilization on layouts built from the fixture shapes, where each addEntities
 * call makes one part named part-1, part-2 and so on in order. A test builds a NestingLayout on a
 * stock, runs autoNest with options whose first field is the gap, then reads the NestResult, the
 * placed bounds and the measured utilization. Refusals are read through messageOf, which yields
 * the thrown message, or an empty string when nothing is thrown. Utilization kept by a layout is
 * compared against a fresh layout holding copies of its parts, and against areas cut out by the
 * clipping library.
 */
#include "sheetmetal/nesting/auto_nest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>
#include <vector>

#include "nest_fixtures.hpp"
#include "sheetmetal/machine/project_file.hpp"
#include "sheetmetal/nesting/contour_polygon.hpp"
#include "sheetmetal/nesting/layout_checks.hpp"
#include "sheetmetal/nesting/nest_json.hpp"
#include "sheetmetal/nesting/outlines.hpp"

namespace {

using namespace sm::nesting;
using namespace sm::nesting::test;
using sm::sheet::Bounds;

// Finds a placed part's bounds by id. If the id is missing it records a non-fatal failure and
// returns empty bounds, so the remaining checks still run.
Bounds placedBounds(const NestingLayout& l, const std::string& id) {
  for (const auto& p : l.placed())
    if (p.id == id) return *p.bounds;
  ADD_FAILURE() << id;
  return {};
}

TEST(AutoNest, OneRectangleLandsInTheCornerKeepingTheGapFromTheEdges) {
  // With gap 5 the part lands at (5, 5), so the gap is kept from the sheet's edges as well as
  // between parts.
  for (double gap : {0.0, 5.0}) {
    NestingLayout l({1000, 2000});
    l.addEntities({rect(0, 0, 100, 50)});
    const NestResult r = autoNest(l, {gap});
    EXPECT_EQ(r.placed, 1);
    const Bounds b = placedBounds(l, "part-1");
    EXPECT_NEAR(b.minX, gap, 1e-9);
    EXPECT_NEAR(b.minY, gap, 1e-9);
    EXPECT_NEAR(b.width, 100, 1e-9);  // the area ordering keeps it lying flat
    // autoNest also writes the gap it used into the layout.
    EXPECT_EQ(l.gap, gap);
  }
}

// The sheet is 60 wide, so a 100 × 50 part fits only when turned 90°, which leaves it 50 wide. Two
// of them stack at y 2..52 and 54..104 inside the 250 height.
TEST(AutoNest, PartsThatOnlyFitTurnedAreTurnedOrParked) {
  NestingLayout l({60, 250});
  l.addEntities({rect(0, 0, 100, 50)});
  l.addEntities({rect(0, 0, 100, 50)});
  NestResult r = autoNest(l, {2.0});
  EXPECT_EQ(r.placed, 2);
  EXPECT_TRUE(r.unplaced.empty());
  for (const char* id : {"part-1", "part-2"}) EXPECT_NEAR(placedBounds(l, id).width, 50, 1e-9);

  NestingLayout flat({60, 250});
  flat.addEntities({rect(0, 0, 100, 50)});
  flat.addEntities({rect(0, 0, 100, 50)});
  NestOptions only0{2.0};
  // Only angle 0 is allowed, so neither 100-wide part fits the 60-wide sheet.
  only0.rotations = std::vector<double>{0};
  r = autoNest(flat, only0);
  EXPECT_EQ(r.placed, 0);
  EXPECT_EQ(r.unplaced, (std::vector<std::string>{"part-1", "part-2"}));
  // Parked in one column beside the sheet, one above the other.
  EXPECT_NEAR(placedBounds(flat, "part-1").minX, 62, 1e-9);
  EXPECT_NEAR(placedBounds(flat, "part-1").minY, 0, 1e-9);
  EXPECT_NEAR(placedBounds(flat, "part-2").minY, 52, 1e-9);
  // Parked parts lie wholly off the sheet, so none counts as on it.
  EXPECT_EQ(r.utilization.onSheet, 0);
}

TEST(AutoNest, OpenLinesArePlacedByTheirBox) {
  NestingLayout l({500, 500});
  // Both lines go into one part, which has no closed contour. It is reported in approx and placed
  // by its bounding box.
  l.addEntities({line(0, 0, 40, 0), line(40, 0, 40, 30)});
  const NestResult r = autoNest(l);
  EXPECT_EQ(r.approx, std::vector<std::string>{"part-1"});
  EXPECT_EQ(r.placed, 1);
}

TEST(AutoNest, Refusals) {
  struct Case {
    const char* name;
    sm::sheet::Stock stock;
    bool withPart;
    NestOptions options;
    const char* message;
  };
  NestOptions badRotations;
  badRotations.rotations = std::vector<double>{};
  NestOptions nanRotation;
  nanRotation.rotations = std::vector<double>{0, NAN};
  NestOptions badMargin;
  badMargin.margin = -1;
  const Case cases[] = {
      {"negative gap", {100, 100}, true, {-1.0}, GAP_INVALID},
      {"gap not a number", {100, 100}, true, {NAN}, GAP_INVALID},
      {"no rotations", {100, 100}, true, badRotations, ROTATIONS_INVALID},
      {"rotation not finite", {100, 100}, true, nanRotation, ROTATIONS_INVALID},
      {"no sheet", {0, 100}, true, {}, NO_SHEET},
      {"no parts", {100, 100}, false, {}, NO_PARTS},
      {"bad margin", {100, 100}, true, badMargin, MARGIN_INVALID},
  };
  for (const auto& c : cases) {
    NestingLayout l(c.stock);
    // The "no parts" case adds nothing, so NO_PARTS comes from an empty layout.
    if (c.withPart) l.addEntities({rect(0, 0, 10, 10)});
    EXPECT_EQ(messageOf([&] { autoNest(l, c.options); }), c.message) << c.name;
  }
  NestingLayout crossed({100, 100});
  // A bow tie: the edges (0,0)-(10,10) and (10,0)-(0,10) cross at (5, 5). The message names that
  // point and the CUT layer.
  crossed.addEntities({polyline({{0, 0}, {10, 10}, {10, 0}, {0, 10}})});
  EXPECT_EQ(messageOf([&] { autoNest(crossed); }),
            "切割要求无自交的闭合轮廓：图层 CUT 的轮廓在 (5, 5) mm 处自交");
}

// Options read from the page's JSON are refused in the order nesting itself
// refuses: the gap, the rotations, the sheet, the lanes, then the parts.
TEST(AutoNest, OptionsFromJsonAreRefusedInNestingsOrder) {
  struct Case {
    const char* name;
    sm::sheet::Stock stock;
    bool withPart;
    Json options;
    const char* message;
  };
  const Case cases[] = {
      {"gap before rotations", {100, 100}, true, {{"gap", -1}, {"rotations", "x"}}, GAP_INVALID},
      {"gap not a number", {100, 100}, true, {{"gap", "x"}}, GAP_INVALID},
      {"rotations not a list", {100, 100}, true, {{"rotations", "x"}}, ROTATIONS_INVALID},
      {"rotation not a number", {100, 100}, true, {{"rotations", {0, "a"}}}, ROTATIONS_INVALID},
      {"no rotations", {100, 100}, true, {{"rotations", Json::array()}}, ROTATIONS_INVALID},
      {"rotations before the sheet", {0, 100}, true, {{"rotations", "x"}}, ROTATIONS_INVALID},
      {"the sheet before the lanes", {0, 100}, true, {{"lanes", "x"}}, NO_SHEET},
      {"lanes before the parts", {100, 100}, false, {{"lanes", "x"}}, LANES_INVALID},
      {"lanes before the margin", {100, 100}, true, {{"lanes", {0.5}}, {"margin", -1}}, LANES_INVALID},
      {"lanes past the count before the passes",
       {100, 100},
       true,
       {{"lanes", {3}}, {"passes", 0}},
       LANES_INVALID},
      {"no parts before the margin", {100, 100}, false, {{"margin", -1}}, NO_PARTS},
  };
  for (const auto& c : cases) {
    NestingLayout l(c.stock);
    if (c.withPart) l.addEntities({rect(0, 0, 10, 10)});
    // The layout's text before the call, used to check that a refusal leaves the layout untouched.
    const std::string before = serializeProject(l);
    // nestOptionsFromJson runs inside messageOf, so a refusal raised while reading the JSON is
    // caught as well as one raised by nesting.
    EXPECT_EQ(messageOf([&] { autoNest(l, nestOptionsFromJson(c.options, l)); }), c.message) << c.name;
    EXPECT_EQ(serializeProject(l), before) << c.name;
  }
}

// 1500 × 3000 holds exactly 15 × 30 = 450 squares of 100, so with no gap every square must fill
// its own cell and the ratio is 1.
TEST(AutoNest, FourHundredFiftySquaresFillTheSheetThatHoldsThem) {
  NestingLayout l({1500, 3000});
  for (int i = 0; i < 450; ++i) l.addEntities({rect(0, 0, 100, 100)});
  const NestResult r = autoNest(l, {0.0});
  EXPECT_EQ(r.placed, 450);
  EXPECT_TRUE(r.unplaced.empty());
  EXPECT_NEAR(r.utilization.ratio, 1, 1e-9);
  // Whole squares on a 100 mm grid: every cell holds exactly one.
  std::set<std::pair<long, long>> cells;
  for (const auto& p : l.placed()) {
    const Bounds& b = *p.bounds;
    EXPECT_NEAR(b.minX / 100, std::round(b.minX / 100), 1e-9);
    // A set of corners: 450 distinct entries means no two squares share a cell.
    cells.insert({std::lround(b.minX), std::lround(b.minY)});
  }
  EXPECT_EQ(cells.size(), 450u);
}

// Equal squares kept apart by a gap lie in rows side + gap apart, the last
// rows as well as the first: room a place found through the grown outlines
// leaves under a row, left open, adds up over the rows after it.
TEST(AutoNest, EqualSquaresKeepSideAndGapBetweenEveryRow) {
  struct Case {
    int count;
    double side, gap;
    size_t rows;
    double used;  // the gap below the first row, the pitches and the last square
  };
  constexpr double GRID_SLACK = 5e-4;  // mm: a grid unit or two a row
  // used = gap + (rows − 1) × (side + gap) + side. For 1000 squares of 50 with gap 2 that is 2 +
  // 35 × 52 + 50 = 1872 over 36 rows; for 300 of 40 with gap 5 it is 5 + 9 × 45 + 40 = 450 over 10
  // rows.
  for (const Case& c : {Case{1000, 50, 2, 36, 2 + 35 * 52 + 50}, Case{300, 40, 5, 10, 5 + 9 * 45 + 40}}) {
    NestingLayout l({1500, 3000});
    for (int i = 0; i < c.count; ++i) l.addEntities({rect(0, 0, c.side, c.side)});
    const NestResult r = autoNest(l, {c.gap});
    ASSERT_EQ(r.placed, c.count);
    std::vector<double> bottoms;
    for (const auto& p : l.placed()) bottoms.push_back(p.bounds->minY);
    std::sort(bottoms.begin(), bottoms.end());
    // Rows are grouped from the sorted bottoms: a bottom more than half a side above the current
    // row's first bottom starts a new row.
    std::vector<double> rows{bottoms.front()};
    for (double y : bottoms)
      if (y > rows.back() + c.side / 2) rows.push_back(y);
    ASSERT_EQ(rows.size(), c.rows) << c.count;
    EXPECT_NEAR(rows.front(), c.gap, GRID_SLACK) << c.count;
    // No row higher than side + gap over the one below; one that sits a
    // little lower is off to the side, past the gap outline's round corners.
    for (size_t i = 1; i < rows.size(); ++i)
      EXPECT_LE(rows[i] - rows[i - 1], c.side + c.gap + GRID_SLACK) << c.count << " squares, row " << i + 1;
    // The tolerance grows with the row count because each row may add its own grid slack.
    EXPECT_NEAR(r.usedHeight, c.used, GRID_SLACK * static_cast<double>(c.rows)) << c.count;
    // The finished layout passes the cut-layout check with default options.
    EXPECT_EQ(messageOf([&] { validateCutLayout(l, {}); }), "");
  }
}

TEST(AutoNest, RingKeepsItsHoleOutOfTheAreaAndSameInputSameLayout) {
  auto build = [] {
    NestingLayout l({400, 400});
    // Two circles in one part make a ring: the outer circle with the inner one as its hole.
    l.addEntities({circle(0, 0, 100), circle(0, 0, 60)});
    l.addEntities({rect(0, 0, 30, 30)});
    l.addEntities({polyline({{0, 0}, {120, 0}, {120, 20}, {20, 20}, {20, 120}, {0, 120}})});
    return l;
  };
  // Two layouts built alike are nested alike, and their transforms must match exactly.
  NestingLayout a = build(), b = build();
  const NestResult ra = autoNest(a, {3.0});
  autoNest(b, {3.0});
  EXPECT_EQ(ra.placed, 3);
  const double ringArea = M_PI * (100 * 100 - 60 * 60);
  // Ring π(100² − 60²) ≈ 20106, plus the 30 × 30 square 900, plus the L shape 120 × 20 + 20 × 100
  // = 4400. The relative tolerance allows for the circles' approximated outlines.
  EXPECT_NEAR(ra.utilization.area, ringArea + 900 + 120 * 20 + 20 * 100, ringArea * 1e-4);
  for (size_t i = 0; i < a.parts.size(); ++i) {
    EXPECT_EQ(a.parts[i].transform.dx, b.parts[i].transform.dx);
    EXPECT_EQ(a.parts[i].transform.dy, b.parts[i].transform.dy);
    EXPECT_EQ(a.parts[i].transform.angle, b.parts[i].transform.angle);
  }
  // No placed pair overlaps or comes within the gap, the ring's hole being
  // room like any other (the square may sit in it).
  for (const auto& p : a.parts)
    EXPECT_TRUE(canPlace(a, p.id, p.transform.dx, p.transform.dy, {3.0, p.transform.angle}).ok) << p.id;
  EXPECT_TRUE(overlapReport(layoutCutPaths(a)).empty());
}

TEST(AutoNest, UtilizationCountsOnlyTheInsideOfAHalfOutsidePart) {
  NestingLayout l({100, 100});
  l.addEntities({rect(0, 0, 40, 20)});
  // Moved to dx 80, the 40 × 20 part spans x 80..120 on a 100-wide sheet. The inside 20 × 20 = 400
  // gives 400 / 10000 = 0.04.
  l.move("part-1", 80, 0);
  const Utilization u = utilization(l);
  EXPECT_DOUBLE_EQ(u.area, 400);
  EXPECT_DOUBLE_EQ(u.ratio, 0.04);
  EXPECT_EQ(u.onSheet, 1);
  EXPECT_EQ(u.sheet, 10000);
  // At dx 200 the part lies wholly off the sheet and no longer counts as on it.
  l.move("part-1", 200, 0);
  EXPECT_EQ(utilization(l).onSheet, 0);
}

// Each part's area on the sheet cut out by the clipping library itself.
double clippedArea(const NestingLayout& l) {
  // Sheet size in grid units, so the sheet rectangle matches the units of the placed polygons.
  const auto W = gridStep(l.stock.width), H = gridStep(l.stock.height);
  const sm::geometry::GridPaths sheetRect{{{0, 0}, {W, 0}, {W, H}, {0, H}}};
  double sum = 0;
  for (size_t i = 0; i < l.parts.size(); ++i) {
    double part = 0;
    const auto placed = placePolys(l.packItems()[i].polys, l.parts[i].transform);
    // Even-odd fill makes holes, and overlaps between a part's contours, subtract from the area.
    for (const auto& piece : sm::geometry::intersection(placed, sheetRect, sm::geometry::Fill::EvenOdd))
      part += sm::geometry::gridArea(piece);
    // The absolute value drops the winding sign, and dividing by NEST_SCALE² turns grid units back
    // to mm².
    sum += std::fabs(part) / (NEST_SCALE * NEST_SCALE);
  }
  return sum;
}

TEST(Utilization, InsideAcrossAndOffTheSheetWithHolesAsClippingMeasuresThem) {
  struct Case {
    const char* name;
    std::vector<sm::sheet::SheetEntity> part;
    double dx, dy, area;  // area < 0: only as clipping measures it (curves)
    int onSheet;
  };
  const auto holed = std::vector{rect(0, 0, 100, 60), rect(40, 20, 60, 40)};
  // Worked areas: holed is 100 × 60 − 20 × 20 = 5600. At dx 250 the inside strip is 50 × 60 =
  // 3000, less the hole's 10 × 20 = 200. The island gives 10000 − 3600 + 400 = 6800. Side by side
  // gives 1500 + 1500 + 100 = 3100. Crossing 20 × 20 squares overlap by 100, which even-odd
  // removes: 800 − 200 = 600, plus a lone 100 makes 700.
  const std::vector<Case> cases{
      {"inside, with a hole", holed, 50, 50, 5600, 1},
      {"across the edge, hole cut too", holed, 250, 50, 3000 - 200, 1},
      {"wholly off", holed, 400, 50, 0, 0},
      {"touching the sheet's edge from outside", holed, 300, 50, 0, 0},
      {"island in a hole",
       {rect(0, 0, 100, 100), rect(20, 20, 80, 80), rect(40, 40, 60, 60)},
       10,
       10,
       6800,
       1},
      {"outlines side by side, each with its hole",
       {rect(0, 0, 40, 40), rect(10, 10, 20, 20), rect(50, 0, 90, 40), rect(60, 25, 70, 35),
        rect(45, 45, 55, 55)},
       10,
       10,
       3100,
       1},
      {"hole touching the outline", {rect(0, 0, 100, 60), rect(0, 20, 20, 40)}, 10, 10, 5600, 1},
      {"contours crossing", {rect(0, 0, 20, 20), rect(10, 10, 30, 30)}, 10, 10, 600, 1},
      {"contours crossing beside a lone one",
       {rect(60, 0, 70, 10), rect(0, 0, 20, 20), rect(10, 10, 30, 30)},
       10,
       10,
       700,
       1},
      {"flange", {circle(80, 80, 80), circle(80, 80, 50)}, 20, 20, -1, 1},
      {"flange across the corner", {circle(80, 80, 80), circle(80, 80, 50)}, 250, 130, -1, 1},
  };
  for (const auto& c : cases) {
    NestingLayout l({300, 200});
    l.addEntities(c.part);
    l.move("part-1", c.dx, c.dy);
    const Utilization u = utilization(l);
    if (c.area >= 0) EXPECT_NEAR(u.area, c.area, 1e-9) << c.name;
    // Every case, curved ones included, must also match the clipping library's own measure
    // exactly.
    EXPECT_DOUBLE_EQ(u.area, clippedArea(l)) << c.name;
    EXPECT_EQ(u.onSheet, c.onSheet) << c.name;
  }
}

// The same parts in a layout that has measured nothing yet.
Utilization measuredAfresh(const NestingLayout& l) {
  // A new layout holds copies of the parts, so none of the original's kept areas carry over.
  NestingLayout fresh(l.stock);
  fresh.parts = l.parts;
  return utilization(fresh);
}

TEST(Utilization, KeptAreasEqualAFreshMeasureThroughEveryChange) {
  NestingLayout l({300, 200});
  l.addEntities({rect(0, 0, 40, 20)});
  l.addEntities({rect(0, 0, 100, 60), circle(50, 30, 10)});  // a hole
  l.addEntities({rect(0, 0, 30, 30)});
  l.move("part-2", 50, 50);
  l.move("part-3", 150, 10);
  // Each change is applied in turn, then the kept and fresh measures must match exactly.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"first measure", [] {}},
      {"move within the sheet", [&] { l.move("part-1", 200, 100); }},
      {"move half off the sheet", [&] { l.move("part-1", 280, 100); }},
      {"move wholly off", [&] { l.move("part-3", 500, 10); }},
      {"turn", [&] { l.rotate("part-2", 90); }},
      {"mirror", [&] { l.mirror("part-2", "x"); }},
      {"smaller sheet",
       [&] {
         // The stock is replaced by plain assignment, with no method call, so kept areas must
         // still notice the new sheet.
         l.stock = {120, 90};
       }},
      {"no sheet",
       [&] {
         l.stock = {0, 0};
       }},
      {"sheet again",
       [&] {
         l.stock = {300, 200};
       }},
      {"remove the first part", [&] { l.remove("part-1"); }},
      {"add a part", [&] { l.addEntities({rect(0, 0, 10, 10)}); }},
  };
  for (const auto& [what, change] : changes) {
    change();
    const Utilization kept = utilization(l), fresh = measuredAfresh(l);
    EXPECT_EQ(kept.area, fresh.area) << what;
    EXPECT_EQ(kept.ratio, fresh.ratio) << what;
    EXPECT_EQ(kept.onSheet, fresh.onSheet) << what;
    EXPECT_EQ(kept.parts, fresh.parts) << what;
  }
}

// Checks readied a few parts a call measure and check as a layout that
// readied nothing, with every part's geometry its own or one shared by a copy;
// after a move only the moved part is left to measure again.
TEST(Utilization, ReadiedInStepsEqualsAFreshMeasureAndCheck) {
  for (const bool withCopy : {false, true}) {
    NestingLayout l({300, 200});
    for (int i = 0; i < 3; ++i) l.addEntities({rect(0, 0, 40, 20)});
    l.addEntities({rect(0, 0, 100, 60), circle(50, 30, 10)});
    l.addEntities({circle(20, 20, 20)});
    const std::string last = withCopy ? "copy" : "part-6";
    if (withCopy) {
      // The copy shares part 4's geometry, the rectangle with a circular hole, under the id copy.
      l.parts.push_back(l.parts[4]);
      l.parts.back().id = last;
    } else {
      l.addEntities({rect(0, 0, 10, 10)});
    }
    const std::vector<std::pair<double, double>> at = {{0, 0},   {50, 0},    {100, 0},
                                                       {0, 100}, {150, 100}, {280, 150}};
    for (size_t i = 0; i < at.size(); ++i) l.move(l.parts[i].id, at[i].first, at[i].second);

    // calls counts the first warmChecks call. Each later call must leave fewer checks to do,
    // reaching none within 20 calls.
    size_t left = warmChecks(l, 2), calls = 1;
    while (left > 0 && calls < 20) {
      const size_t next = warmChecks(l, 2);
      EXPECT_LT(next, left) << withCopy;
      left = next;
      ++calls;
    }
    EXPECT_EQ(left, 0u) << withCopy;
    for (size_t i = 0; i < l.parts.size(); ++i) EXPECT_TRUE(l.areaKept(i)) << i;
    const Utilization warmed = utilization(l), fresh = measuredAfresh(l);
    EXPECT_EQ(warmed.area, fresh.area) << withCopy;
    EXPECT_EQ(warmed.onSheet, fresh.onSheet) << withCopy;

    l.move("part-1", 0, 150);
    // After one part moves, a single call with a large allowance readies everything again.
    EXPECT_EQ(warmChecks(l, 100), 0u);
    EXPECT_EQ(utilization(l).area, measuredAfresh(l).area) << withCopy;
    NestingLayout cold(l.stock);
    cold.parts = l.parts;
    for (const auto& [id, dx, dy] : std::vector<std::tuple<std::string, double, double>>{
             {"part-2", 10, 150}, {"part-2", 60, 20}, {last, 150, 150}, {"part-3", 290, 0}}) {
      // The readied layout and a cold copy with the same parts must agree on both the verdict and
      // its reason.
      const PlacementCheck a = canPlace(l, id, dx, dy, {}), b = canPlace(cold, id, dx, dy, {});
      EXPECT_EQ(a.ok, b.ok) << id << " " << dx << " " << dy << " " << withCopy;
      EXPECT_EQ(a.reason, b.reason) << id << " " << withCopy;
    }
  }
}
}  // namespace
