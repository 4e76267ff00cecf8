// flat-set <n> and squares <n> <side>: projects of plain flat parts for the
// nesting benchmarks. flat-set mixes rectangles, L-shapes, discs, flanges,
// cone sectors, trapezoids, slots and gussets from a fixed pseudo-random
// sequence, each in a quantity of 1 to 6: same n, same bytes.
#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>

#include "../wasm/entries.hpp"
#include "cut_circle.hpp"
#include "sheetmetal/machine/project_file.hpp"
#include "verbs.hpp"

namespace sm::cli {
namespace {

using sm::sheet::SheetEntity;

constexpr int MAX_FLAT_SET = 5000;
constexpr double PI = 3.14159265358979323846;

// A small linear congruential sequence: the same on every platform.
struct Sequence {
  uint64_t state = 20240611;
  double next(double lo, double hi) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double unit = static_cast<double>(state >> 11) / 9007199254740992.0;
    return std::round((lo + unit * (hi - lo)) * 10) / 10;
  }
};

SheetEntity outline(std::vector<sheet::Point> points, std::vector<double> bulges = {}) {
  SheetEntity e;
  e.type = "POLYLINE";
  e.layer = "CUT";
  e.closed = true;
  if (bulges.empty()) bulges.assign(points.size(), 0);
  e.points = std::move(points);
  e.bulges = std::move(bulges);
  return e;
}

std::vector<SheetEntity> flatPart(int kind, Sequence& s) {
  switch (kind) {
    case 0: {
      const double w = s.next(40, 240), h = s.next(30, 180);
      return {outline({{0, 0}, {w, 0}, {w, h}, {0, h}})};
    }
    case 1: {
      const double w = s.next(80, 220), h = s.next(80, 220), t = s.next(20, 45);
      return {outline({{0, 0}, {w, 0}, {w, t}, {t, t}, {t, h}, {0, h}})};
    }
    case 2:
      return {cutCircle(s.next(20, 90))};
    case 3: {
      const double r = s.next(60, 160);
      return {cutCircle(r), cutCircle(r * s.next(0.6, 0.85))};
    }
    case 4: {
      const double r1 = s.next(50, 120), r2 = r1 + s.next(60, 150), sweep = s.next(40, 110) * PI / 180;
      const double b = std::tan(sweep / 4);
      return {outline({{r1, 0},
                       {r2, 0},
                       {r2 * std::cos(sweep), r2 * std::sin(sweep)},
                       {r1 * std::cos(sweep), r1 * std::sin(sweep)}},
                      {0, b, 0, -b})};
    }
    case 5: {
      const double w = s.next(90, 270), top = w * s.next(0.3, 0.8), h = s.next(50, 150);
      const double left = (w - top) / 2;
      return {outline({{0, 0}, {w, 0}, {left + top, h}, {left, h}})};
    }
    case 6: {
      const double l = s.next(50, 240), d = s.next(20, 55);
      return {outline({{0, 0}, {l, 0}, {l, d}, {0, d}}, {0, 1, 0, 1})};
    }
    default: {
      const double a = s.next(60, 180), b = s.next(60, 180);
      return {outline({{0, 0}, {a, 0}, {a, 0.2 * b}, {0.2 * a, b}, {0, b}})};
    }
  }
}

// A whole count written as plain digits; anything else (or over 9 digits) is 0.
int countArg(const Args& args, size_t at) {
  if (args.size() <= at) return 0;
  const std::string& text = args[at];
  if (text.empty() || text.size() > 9) return 0;
  int n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

int printProject(const sm::nesting::NestingLayout& layout) {
  try {
    std::cout << sm::nesting::serializeProject(layout);
  } catch (const std::exception& e) {
    return std::cerr << api::reportedMessage(e) << "\n", 1;
  }
  return 0;
}

}  // namespace

int flatSetVerb(const Args& args) {
  const int n = args.size() == 1 ? countArg(args, 0) : 0;
  if (n < 1 || n > MAX_FLAT_SET) return std::cerr << "usage: sheetmetal-cli flat-set <n>   (1 to 5000)\n", 2;
  Sequence s;
  sm::nesting::NestingLayout layout({1500, 3000});
  // Workshop jobs come in quantities: each drawn part 1 to 6 times.
  for (int i = 0, kind = 0; i < n; ++kind) {
    const std::vector<SheetEntity> part = flatPart(kind % 8, s);
    for (int copies = static_cast<int>(s.next(1, 6.49)); copies > 0 && i < n; --copies, ++i)
      layout.addEntities(part);
  }
  return printProject(layout);
}

int squaresVerb(const Args& args) {
  const int n = args.size() == 2 ? countArg(args, 0) : 0;
  const int side = args.size() == 2 ? countArg(args, 1) : 0;
  if (n < 1 || n > MAX_FLAT_SET || side < 1)
    return std::cerr << "usage: sheetmetal-cli squares <n> <side mm>   (n 1 to 5000)\n", 2;
  sm::nesting::NestingLayout layout({1500, 3000});
  const double a = side;
  try {
    for (int i = 0; i < n; ++i) layout.addEntities({outline({{0, 0}, {a, 0}, {a, a}, {0, a}})});
  } catch (const UserError& e) {
    return std::cerr << e.what() << "\n", 2;  // a side past the coordinate range
  }
  return printProject(layout);
}

}  // namespace sm::cli
