// Small parts for nesting tests, drawn on the CUT layer in their own coordinates.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../temp_folder.hpp"
#include "sheetmetal/nesting/nesting_layout.hpp"
#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::nesting::test {

inline sheet::SheetEntity polyline(std::vector<sheet::Point> pts, bool closed = true,
                                   std::string layer = "CUT") {
  sheet::SheetEntity e;
  e.type = "POLYLINE";
  e.layer = std::move(layer);
  e.points = std::move(pts);
  e.closed = closed;
  e.bulges.assign(e.points.size(), 0);
  return e;
}

inline sheet::SheetEntity rect(double x0, double y0, double x1, double y1) {
  return polyline({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

inline sheet::SheetEntity circle(double cx, double cy, double r) {
  sheet::SheetEntity e;
  e.type = "CIRCLE";
  e.layer = "CUT";
  e.points = {{cx, cy}};
  e.x = cx;
  e.y = cy;
  e.r = r;
  return e;
}

inline sheet::SheetEntity line(double x0, double y0, double x1, double y1, std::string layer = "CUT") {
  sheet::SheetEntity e;
  e.type = "LINE";
  e.layer = std::move(layer);
  e.points = {{x0, y0}, {x1, y1}};
  return e;
}

// Plugs and C-shapes of two kinds on a sheet `width` wide: a plug's tongue
// closes a C's bay, the pair a box 200 wide and 100 high.
inline NestingLayout plugsAndCs(double width, int pairs) {
  NestingLayout l({width, 2000});
  for (int i = 0; i < pairs; ++i) {
    l.addEntities(
        {polyline({{0, 0}, {100, 0}, {100, 20}, {20, 20}, {20, 80}, {100, 80}, {100, 100}, {0, 100}})});
    l.addEntities(
        {polyline({{30, 25}, {100, 25}, {100, 0}, {200, 0}, {200, 100}, {100, 100}, {100, 75}, {30, 75}})});
  }
  return l;
}

// Rectangles, L-shapes and rings of a few sizes, in quantities.
inline NestingLayout mixedLayout(double sheetHeight = 3000) {
  NestingLayout l({600, sheetHeight});
  for (int i = 0; i < 12; ++i) {
    const double a = 40 + 13 * (i % 5), b = 25 + 17 * (i % 3);
    l.addEntities({rect(0, 0, a, b)});
    l.addEntities({polyline({{0, 0}, {a, 0}, {a, 15}, {15, 15}, {15, b + 20}, {0, b + 20}})});
    if (i % 3 == 0) l.addEntities({circle(0, 0, 30 + i), circle(0, 0, 18 + i)});
  }
  return l;
}

template <typename F>
std::string messageOf(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// A folder of our own, gone when the test process ends.
inline std::string freshDir() { return sm::testing::freshTempFolder(); }

}  // namespace sm::nesting::test
