#include <gtest/gtest.h>

#include "sheetmetal/sheet/geometry_core.hpp"

namespace {

using namespace sm::sheet;

std::vector<PathSegment> square(double lo, double hi, bool clockwise) {
  SheetEntity e{"POLYLINE", "CUT", {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}}};
  if (clockwise) e.points = {{lo, lo}, {lo, hi}, {hi, hi}, {hi, lo}};
  e.closed = true;
  return segments(e);
}

std::vector<PathSegment> circle(double x, double y, double r) {
  SheetEntity e{"CIRCLE", "CUT", {{x, y}}};
  e.x = x, e.y = y, e.r = r;
  return segments(e);
}

struct Case {
  Point p;
  bool inside;
};

void expectCases(const std::vector<std::vector<PathSegment>>& contours, std::initializer_list<Case> cases) {
  for (const auto& c : cases) EXPECT_EQ(insideContours(c.p, contours), c.inside) << c.p.x << ", " << c.p.y;
}

TEST(InsideContours, HoleCountsWhateverTheWinding) {
  for (bool holeClockwise : {false, true}) {
    expectCases({square(0, 10, false), square(3, 7, holeClockwise)},
                {{{5, 5}, false}, {{1, 5}, true}, {{8, 2}, true}, {{11, 5}, false}, {{-1, 5}, false}});
  }
}

// Points level with a vertex or with a circle's top or bottom must not count twice.
TEST(InsideContours, LevelWithVerticesAndArcTurns) {
  const auto outer = square(0, 10, false);
  expectCases({outer}, {{{5, 10}, false}, {{5, 0}, true}, {{-1, 0}, false}, {{-1, 10}, false}});
  const auto hole = circle(5, 5, 2);
  expectCases({outer, hole}, {{{1, 7}, true},
                              {{1, 3}, true},
                              {{5, 7 - 1e-6}, false},
                              {{5, 5}, false},
                              {{6.9, 5}, false},
                              {{7.1, 5}, true},
                              {{5, 7.5}, true}});
  // A diamond: the ray through its side vertices.
  SheetEntity d{"POLYLINE", "CUT", {{0, -1}, {1, 0}, {0, 1}, {-1, 0}}};
  d.closed = true;
  expectCases({segments(d)}, {{{0, 0}, true}, {{-2, 0}, false}, {{0.99, 0}, true}, {{1.01, 0}, false}});
}

// A point level with a vertex and beyond the contour's box is outside,
// whatever the shape. Each vertex here ends a segment whose end, recomputed
// from its parameter, lands a few ulps off the vertex's own height.
TEST(InsideContours, LevelWithVerticesBetweenArcs) {
  struct Shape {
    std::vector<Point> points;
    std::vector<double> bulges;
  } shapes[] = {
      {{{-1, 3}, {-4, -4}}, {-0.5, 0}},
      {{{5, 4}, {-7, -4}, {3, 5}}, {0.25, 1, 1}},
      {{{5, 1}, {-10, -7}, {2, -5}, {-1, 2}}, {-0.5, 0.25, 0.25, 0.4142135623730951}},
      {{{0, 10}, {-10, 49.31068420410156}}, {0.5258346796035767, -0.25}},
      {{{0, -1}, {9, -8}, {-6, 2}, {-4, 6}}, {-1, 0.4142135623730951, 0.25, 0.4142135623730951}},
      // Straight edges: start + (end - start) * 1 need not be end either.
      {{{-31.9, -62.5}, {30.7, -16.5}, {-47.8, 26.4}, {-82.9, 70.7}, {-64.4, 73.2}}, {}},
  };
  for (const auto& shape : shapes) {
    SheetEntity e{"POLYLINE", "CUT", shape.points};
    e.closed = true;
    e.bulges = shape.bulges;
    const Bounds box = bounds({e});
    const std::vector<std::vector<PathSegment>> contours{segments(e)};
    for (const Point& v : shape.points)
      for (double x : {box.minX - 5, box.maxX + 5})
        EXPECT_FALSE(insideContours(Point{x, v.y}, contours)) << x << ", " << v.y;
  }
}

TEST(InsideContours, ArcsStayExact) {
  // A disc made of two bulged halves: a point just inside the curve, where a
  // chord would already have left it.
  SheetEntity disc{"POLYLINE", "CUT", {{-5, 0}, {5, 0}}};
  disc.closed = true;
  disc.bulges = {1, 1};
  const auto c = segments(disc);
  const double y = 3, edge = std::sqrt(25 - y * y);
  expectCases({c}, {{{edge - 1e-9, y}, true},
                    {{edge + 1e-9, y}, false},
                    {{-edge + 1e-9, -y}, true},
                    {{-edge - 1e-9, -y}, false}});
  CutPath path{"p", "CUT", c};
  EXPECT_TRUE(insideContours(Point{0, 0}, std::vector<CutPath>{path}));
}

}  // namespace
