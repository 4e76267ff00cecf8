/*
 * Checks how kernel drawing records become sheet entities. toSheet scales by millimetres per
 * drawing unit and flips y. It maps layer names, turns a record carrying a circle triple into a
 * CIRCLE, and drops other layers, degenerate records and steps under 0.002 mm. clean filters
 * records against the part outline. fromOutput picks the geometry of a component output,
 * mergeCutGeometry swaps in new cut entities, and composeFigure checks a figure against a size
 * given by its last argument.
 */
#include "sheetmetal/sheet/drawing_adapter.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace sm::sheet {
namespace {

using sm::kernel::DrawingRecord;
using sm::kernel::Polyline;
using sm::kernel::Records;

// A record with a layer, a closed flag and points, with neither a circle nor arcs.
DrawingRecord rec(const std::string& l, bool closed, Polyline p) {
  return DrawingRecord{l, closed, std::move(p), std::nullopt, std::nullopt};
}

// A 100×50 rectangle used as the part outline in the filter cases.
const DrawingRecord OUTLINE = rec("cut", true, {{0, 0}, {100, 0}, {100, 50}, {0, 50}});

TEST(DrawingAdapter, ScalesMirrorsAndMapsLayers) {
  const auto g = toSheet(Figure{{rec("cut", true, {{0, 0}, {100, 0}, {100, 200}, {0, 200}}),
                                 DrawingRecord{"cut",
                                               true,
                                               {{6, 2}, {1, 7}, {-4, 2}, {1, -3}, {6, 2}},
                                               std::array<double, 3>{1, 2, 5},
                                               std::nullopt},
                                 rec("ctr", false, {{0, 0}, {1, 1}}), rec("other", false, {{0, 0}, {1, 1}})},
                                {}},
                         10);
  // The "other" layer is dropped, leaving three entities. (100, 200) at scale 10 becomes y =
  // -2000. The circle triple (1, 2, 5) becomes centre y = -20 and radius 50.
  ASSERT_EQ(g.entities.size(), 3u);
  EXPECT_EQ(g.entities[0].type, "POLYLINE");
  EXPECT_TRUE(g.entities[0].closed);
  EXPECT_DOUBLE_EQ(g.entities[0].points[2].y, -2000);
  EXPECT_EQ(g.entities[1].type, "CIRCLE");
  EXPECT_DOUBLE_EQ(g.entities[1].r, 50);
  EXPECT_DOUBLE_EQ(g.entities[1].y, -20);
  EXPECT_EQ(g.entities[2].layer, "CENTER");
  EXPECT_EQ(g.entities[2].type, "LINE");
  // A scale of zero is refused.
  EXPECT_THROW(toSheet(Figure{}, 0), GeometryError);
}

TEST(DrawingAdapter, ClosingPointAndDegenerateRecords) {
  const auto g =
      toSheet(Figure{{rec("cut", true, {{0, 0}, {10, 0}, {10, 10}, {0, 0}}), rec("cut", false, {{1, 1}}),
                      DrawingRecord{"cut", false, {}, std::array<double, 3>{0, 0, 0}, std::nullopt}},
                     {}},
              1);
  // The closing point that repeats (0, 0) is dropped, leaving 3 points and a closed flag. The
  // one-point record and the empty record with a zero circle are dropped.
  ASSERT_EQ(g.entities.size(), 1u);
  EXPECT_EQ(g.entities[0].points.size(), 3u);
  EXPECT_TRUE(g.entities[0].closed);
}

TEST(ConstructionFilter, DropsDuplicatesAndAirKeepsRealCuts) {
  struct Case {
    const char* name;
    DrawingRecord record;
    bool kept;
  };
  const Case cases[] = {
      {"cut on the outline edge", rec("cut", false, {{10, 0}, {60, 0}}), false},
      {"bend on the outline edge", rec("bend", false, {{10, 0}, {60, 0}}), true},
      {"cut wholly outside", rec("cut", false, {{0, 80}, {100, 80}}), false},
      {"cut crossing the part, ends outside", rec("cut", false, {{-10, 25}, {110, 25}}), true},
      {"slit inside", rec("cut", false, {{20, 20}, {40, 20}}), true},
      {"single point", rec("cut", false, {{20, 20}}), false},
  };
  for (const auto& c : cases) {
    // Each case is filtered next to OUTLINE. A cut lying on its y = 0 edge duplicates it, but a
    // bend there is kept. A line at y = 80, above the 50-high part, is dropped unless it crosses
    // the part.
    const Records out = clean({OUTLINE, c.record});
    EXPECT_EQ(out.size(), c.kept ? 2u : 1u) << c.name;
  }
  // With no outline present, the lone line at y = 80 is kept.
  const Records none{rec("cut", false, {{0, 80}, {100, 80}})};
  EXPECT_EQ(clean(none).size(), 1u);
}

// A true arc of radius 10 about (0, 0) from 0° to 90° in 6 chords, after a
// straight lead-in, with a point 5e-8 before the arc's first point.
DrawingRecord arcRecord() {
  DrawingRecord r;
  r.l = "cut";
  r.c = false;
  // The second point lies 5e-8 from (10, 0), a near-duplicate of the arc's first point.
  r.p = {{20, 0}, {10 + 5e-8, 0}, {10, 0}};
  for (int i = 1; i <= 6; ++i) r.p.push_back({10 * std::cos(i * PI / 12), 10 * std::sin(i * PI / 12)});
  r.arcs = std::vector<sm::kernel::ArcSpan>{{{0, 0}, 10, 0, PI / 2, 2, 8}};
  return r;
}

// A step shorter than two machine coordinate steps (0.002 mm) is not kept as
// a segment of its own, whatever the drawing unit: a machine program would
// refuse it as a move onto the same point.
TEST(DrawingAdapter, StepsBelowTheMachinePrecisionAreMerged) {
  struct Case {
    double step;   // drawing units
    double scale;  // mm per unit
    size_t points;
  };
  // Steps in millimetres are step × scale. 0.0015 and 0.00015×10 are both 0.0015 mm, below 0.002,
  // so they merge and leave 4 points. 0.003 and 0.0003×10 stay, giving 5. A zero step also merges.
  const Case cases[] = {{0.0015, 1, 4}, {0.003, 1, 5}, {0.00015, 10, 4}, {0.0003, 10, 5}, {0, 1, 4}};
  for (const Case& c : cases) {
    const auto g =
        toSheet(Figure{{rec("cut", true, {{0, 0}, {10, 0}, {10, c.step}, {10, 10}, {0, 10}})}, {}}, c.scale);
    ASSERT_EQ(g.entities.size(), 1u);
    EXPECT_EQ(g.entities[0].points.size(), c.points) << c.step << " at " << c.scale;
    const auto segs = segments(g.entities[0]);
    for (const auto& s : segs) EXPECT_GT(segmentLength(s), 0.002) << c.step << " at " << c.scale;
  }
}

TEST(DrawingAdapter, BulgesStayOnTheirChordsPastANearDuplicate) {
  const auto g = toSheet(Figure{{arcRecord()}, {}}, 1);
  ASSERT_EQ(g.entities.size(), 1u);
  const auto segs = segments(g.entities[0]);
  // Merging the near-duplicate leaves 8 points: the straight lead-in plus six arc chords.
  ASSERT_EQ(segs.size(), 7u);
  EXPECT_FALSE(segs[0].isArc());  // the lead-in stays straight
  for (size_t i = 1; i < segs.size(); ++i) {
    ASSERT_TRUE(segs[i].isArc()) << i;
    const Point mid = along(segs[i], 0.5);
    // y is mirrored: the circle is still about the origin.
    EXPECT_NEAR(std::hypot(mid.x, mid.y), 10, i == 1 ? 1e-6 : 1e-9) << i;
  }
}

TEST(DrawingAdapter, OutputSelection) {
  const Flatten flatten = [](const sm::kernel::ProfileSpec& p) { return sm::kernel::profileFlatGeometry(p); };
  sm::catalogue::ComponentOutput cutOnly;
  cutOnly.cutGeo = Records{OUTLINE};
  // Cut-only output is returned under options {true, true} and {false, false}, but not under
  // {true, false}.
  EXPECT_TRUE(fromOutput(&cutOnly, 1, flatten, {true, true}));
  EXPECT_FALSE(fromOutput(&cutOnly, 1, flatten, {true, false}));
  EXPECT_TRUE(fromOutput(&cutOnly, 1, flatten, {false, false}));
  sm::catalogue::ComponentOutput failed = cutOnly;
  failed.err = std::pair<std::string, std::string>{"t", "m"};
  // An output carrying an error, or a null pointer, yields nothing.
  EXPECT_FALSE(fromOutput(&failed, 1, flatten, {}));
  EXPECT_FALSE(fromOutput(nullptr, 1, flatten, {}));
}

TEST(DrawingAdapter, MergeAndCompose) {
  const auto drawing =
      toSheet(Figure{{rec("cut", true, {{0, 0}, {1, 0}, {1, 1}}), rec("bend", false, {{0, 0}, {1, 1}}),
                      rec("cut", true, {{5, 5}, {6, 5}, {6, 6}})},
                     {}},
              1);
  auto circleAt = [](double x) {
    SheetEntity e;
    e.type = "CIRCLE", e.layer = "CUT", e.points = {{x, 0}}, e.x = x, e.y = 0, e.r = 1;
    return e;
  };
  // The second geometry's circles take the places of the drawing's CUT entities. With two circles,
  // the bend stays between them at index 1.
  const auto two = mergeCutGeometry(drawing, makeSheetGeometry({circleAt(10), circleAt(20)}));
  ASSERT_EQ(two.entities.size(), 3u);
  EXPECT_EQ(two.entities[0].x, 10);
  EXPECT_EQ(two.entities[1].layer, "BEND");
  EXPECT_EQ(two.entities[2].x, 20);
  // With a third circle, the extra entity comes before the bend, which moves to the end.
  const auto three = mergeCutGeometry(drawing, makeSheetGeometry({circleAt(10), circleAt(20), circleAt(30)}));
  ASSERT_EQ(three.entities.size(), 4u);
  EXPECT_EQ(three.entities[2].x, 30);
  EXPECT_EQ(three.entities[3].layer, "BEND");
  EXPECT_FALSE(composeFigure(Figure{{rec("cut", false, {{0, 0}, {2e6, 0}})}, {}}, 1, nullptr, 1e6));
  EXPECT_TRUE(composeFigure(Figure{{rec("cut", false, {{0, 0}, {1e6, 0}})}, {}}, 1, nullptr, 1e6));
}

}  // namespace
}  // namespace sm::sheet
