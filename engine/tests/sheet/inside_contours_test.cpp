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
