// The squeeze's overlap measure against plain polygon clipping, and the
// layouts it offers against rectangle arithmetic of its own.
#include "sheetmetal/nesting/squeeze.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "grid_paths.hpp"
#include "sheetmetal/nesting/no_fit.hpp"

namespace {

using namespace sm::nesting;
using sm::geometry::GridBox;
using sm::geometry::GridPath;
using sm::geometry::GridPaths;
using sm::geometry::GridPoint;
using sm::nesting::test::clippedArea;
using sm::nesting::test::MM;
using sm::nesting::test::mm;

GridPath shifted(GridPath p, const GridPoint& t) {
  for (auto& v : p) {
    v.X += t.X;
    v.Y += t.Y;
  }
  return p;
}

// Zero exactly where the two outlines share no area, at whole millimetres
// over the no-fit polygon's box and around it: touching outlines, a part
// sitting in a bay and a part clear of it all read 0.
TEST(Squeeze, DepthIsZeroExactlyWhereClippingFindsNoOverlap) {
  struct Case {
    const char* name;
    GridPath fixed, moving;
  };
  const Case cases[] = {
      {"squares", mm({{0, 0}, {20, 0}, {20, 20}, {0, 20}}), mm({{0, 0}, {10, 0}, {10, 10}, {0, 10}})},
      {"L and square", mm({{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 30}, {0, 30}}),
       mm({{0, 0}, {12, 0}, {12, 12}, {0, 12}})},
      {"U and plug", mm({{0, 0}, {40, 0}, {40, 30}, {30, 30}, {30, 10}, {10, 10}, {10, 30}, {0, 30}}),
       mm({{0, 0}, {18, 0}, {18, 15}, {0, 15}})},
      {"triangles", mm({{0, 0}, {30, 0}, {0, 30}}), mm({{0, 0}, {20, 0}, {20, 20}})},
  };
  for (const Case& c : cases) {
    const GridPaths nfp = noFitPolygon({c.fixed}, {c.moving});
    const GridBox box = sm::geometry::gridBox(nfp);
    int inside = 0;
    for (long long x = box.minX - 2 * MM; x <= box.maxX + 2 * MM; x += MM)
      for (long long y = box.minY - 2 * MM; y <= box.maxY + 2 * MM; y += MM) {
        const double shared = clippedArea(c.fixed, shifted(c.moving, {x, y}), ClipperLib::ctIntersection);
        const double depth = penetrationDepth(nfp, {x, y});
        EXPECT_EQ(depth > 0, shared > 0) << c.name << " at " << x / MM << ", " << y / MM;
        inside += depth > 0;
      }
    EXPECT_GT(inside, 0) << c.name;
  }
  // The plug in the U's bay, clear of both arms: no overlap.
  const GridPath u = cases[2].fixed, plug = cases[2].moving;
  EXPECT_EQ(penetrationDepth(noFitPolygon({u}, {plug}), {11 * MM, 12 * MM}), 0);
}

// A square over another is as deep as the shortest way out of it: along
// a line into the middle the depth rises with each step, then falls.
TEST(Squeeze, DepthIsTheShortestWayOut) {
  const GridPath fixed = mm({{0, 0}, {20, 0}, {20, 20}, {0, 20}});
  const GridPath moving = mm({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  const GridPaths nfp = noFitPolygon({fixed}, {moving});
  struct Case {
    double x, y, depth;  // mm
  };
  const Case cases[] = {{-10, 5, 0}, {-9, 5, 1}, {-5, 5, 5}, {0, 5, 10}, {5, 5, 15}, {6, 5, 14},
                        {10, 5, 10}, {19, 5, 1}, {20, 5, 0}, {5, -9, 1}, {5, 19.5, 0.5}, {25, 5, 0}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(penetrationDepth(nfp, {std::llround(c.x * MM), std::llround(c.y * MM)}) / MM, c.depth)
        << c.x << ", " << c.y;
}

// A disc of `n` corners about (cx, cy), in mm, wound as `ccw` says.
GridPath disc(double cx, double cy, double r, int n, bool ccw) {
  std::vector<std::pair<double, double>> pts;
  for (int k = 0; k < n; ++k) {
    const double a = (ccw ? 1 : -1) * 2 * M_PI * k / n;
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return mm(pts);
}

// The cell index reads the depth of the full reading to the last bit, on
// edges, at corners and deep inside, for outlines with many edges and with
// holes; for points outside, the most asked, it reads far fewer edges than
// there are.
TEST(Squeeze, IndexedDepthIsThePlainDepth) {
  struct Case {
    const char* name;
    GridPaths fixed;
    GridPath moving;
  };
  const Case cases[] = {
      {"squares", {mm({{0, 0}, {20, 0}, {20, 20}, {0, 20}})}, mm({{0, 0}, {10, 0}, {10, 10}, {0, 10}})},
      {"U and plug", {mm({{0, 0}, {40, 0}, {40, 30}, {30, 30}, {30, 10}, {10, 10}, {10, 30}, {0, 30}})},
       mm({{0, 0}, {18, 0}, {18, 15}, {0, 15}})},
      {"disc and triangle", {disc(0, 0, 25, 48, true)}, mm({{0, 0}, {12, 0}, {0, 9}})},
      {"ring and small disc", {disc(0, 0, 40, 64, true), disc(0, 0, 28, 64, false)}, disc(0, 0, 5, 16, true)},
      {"comb", {mm({{0, 0}, {60, 0}, {60, 40}, {52, 40}, {52, 8}, {44, 8}, {44, 40}, {36, 40}, {36, 8}, {28, 8},
                    {28, 40}, {20, 40}, {20, 8}, {12, 8}, {12, 40}, {0, 40}})},
       mm({{0, 0}, {6, 0}, {6, 20}, {0, 20}})},
  };
  for (const Case& c : cases) {
    const GridPaths nfp = noFitPolygon(c.fixed, {c.moving});
    DepthIndex index(nfp);
    const GridBox box = sm::geometry::gridBox(nfp);
    size_t readOutside = 0, outside = 0, inside = 0;
    // Steps of 0.5 mm land on the outlines' whole-millimetre edges and corners.
    for (long long x = box.minX - MM; x <= box.maxX + MM; x += MM / 2)
      for (long long y = box.minY - MM; y <= box.maxY + MM; y += MM / 2) {
        const double plain = penetrationDepth(nfp, {x, y});
        size_t read = 0;
        EXPECT_EQ(index.depth({x, y}, read), plain) << c.name << " at " << x << ", " << y;
        if (plain > 0) {
          ++inside;
        } else {
          readOutside += read;
          ++outside;
        }
      }
    EXPECT_GT(inside, 0) << c.name;
    if (index.edgeCount() >= 40)
      EXPECT_LT(static_cast<double>(readOutside) / static_cast<double>(outside),
                0.25 * static_cast<double>(index.edgeCount()))
          << c.name;
  }
}

// Cells are filed as points first fall in them, so the order of reading
// must not matter: points at and one grid unit about every corner of the
// outlines, and points scattered over their box, read in a scrambled order
// from a fresh index, each give the full reading's depth to the last bit.
TEST(Squeeze, IndexedDepthIsThePlainDepthInAnyOrder) {
  const GridPaths outlines[] = {
      noFitPolygon({mm({{0, 0}, {40, 0}, {40, 30}, {30, 30}, {30, 10}, {10, 10}, {10, 30}, {0, 30}})},
                   {mm({{0, 0}, {18, 0}, {18, 15}, {0, 15}})}),
      noFitPolygon({disc(0, 0, 40, 64, true), disc(0, 0, 28, 64, false)}, {disc(0, 0, 5, 16, true)}),
      noFitPolygon({mm({{0, 0}, {30, 0}, {0, 30}})}, {mm({{0, 0}, {20, 0}, {20, 20}})}),
      // Thin and long: cells far narrower than the outline.
      {mm({{0, 0}, {300, 0}, {300, 1}, {0, 1}})},
  };
  for (size_t c = 0; c < std::size(outlines); ++c) {
    const GridPaths& nfp = outlines[c];
    std::vector<GridPoint> points;
    for (const GridPath& path : nfp)
      for (const GridPoint& v : path)
        for (long long dx = -1; dx <= 1; ++dx)
          for (long long dy = -1; dy <= 1; ++dy) points.push_back({v.X + dx, v.Y + dy});
    const GridBox box = sm::geometry::gridBox(nfp);
    unsigned long long seed = 12345 + c;
    const auto next = [&seed](long long span) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      return static_cast<long long>((seed >> 11) % static_cast<unsigned long long>(span + 1));
    };
    for (int k = 0; k < 4000; ++k)
      points.push_back({box.minX + next(box.maxX - box.minX), box.minY + next(box.maxY - box.minY)});
    for (size_t k = points.size(); k-- > 1;) std::swap(points[k], points[static_cast<size_t>(next(static_cast<long long>(k)))]);
    DepthIndex index(nfp);
    for (const GridPoint& p : points) {
      size_t read = 0;
      ASSERT_EQ(index.depth(p, read), penetrationDepth(nfp, p)) << "outline " << c << " at " << p.X << ", " << p.Y;
    }
  }
}

// Rectangles on a strip, their no-fit polygons worked out here: every layout
// offered is checked by rectangle arithmetic, not by the squeeze's measure.
struct Rect {
  long long w, h;
};

class Rectangles final : public SqueezeShapes {
 public:
  Rectangles(std::vector<Rect> kinds, long long width, int stopAfter = -1)
      : kinds_(std::move(kinds)), width_(width), stopAfter_(stopAfter) {}

  std::vector<SqueezePose> posesOf(size_t kind) const {
    // Upright, and turned a quarter (its own kind after the upright ones).
    const Rect r = kinds_[kind];
    std::vector<SqueezePose> out{{{0, 0, width_ - r.w, 1000 * MM}, r.h, kind}};
    if (r.h <= width_) out.push_back({{0, 0, width_ - r.h, 1000 * MM}, r.w, kind + kinds_.size()});
    return out;
  }

  Rect sizeOf(size_t kind) const {
    const Rect r = kinds_[kind % kinds_.size()];
    return kind < kinds_.size() ? r : Rect{r.h, r.w};
  }

  NoFitArea noFit(size_t fixed, size_t moving) override {
    const Rect f = sizeOf(fixed), m = sizeOf(moving);
    return {{{{-m.w, -m.h}, {f.w, -m.h}, {f.w, f.h}, {-m.w, f.h}}}, {-m.w, -m.h, f.w, f.h}};
  }

  double offer(const std::vector<SqueezePlace>& places) override {
    offered.push_back(places);
    return 0;
  }

  bool stopped() override { return stopAfter_ >= 0 && ++asked_ > stopAfter_; }

  std::vector<std::vector<SqueezePlace>> offered;

 private:
  std::vector<Rect> kinds_;
  long long width_;
  int stopAfter_, asked_ = 0;
};

struct Strip {
  std::vector<size_t> kinds;  // of each part
  std::vector<std::vector<SqueezePose>> poses;
  std::vector<SqueezePlace> start;
};

// Rectangles stacked one above the other at the strip's left edge: a tall,
// wasteful start the squeeze can fold into a few rows.
Strip stacked(const Rectangles& shapes, const std::vector<size_t>& kinds) {
  Strip s{kinds, {}, {}};
  long long y = 0;
  for (size_t k : kinds) {
    s.poses.push_back(shapes.posesOf(k));
    s.start.push_back({0, {0, y}});
    y += shapes.sizeOf(k).h;
  }
  return s;
}

long long lengthOf(const Rectangles& shapes, const Strip& s, const std::vector<SqueezePlace>& places) {
  long long top = 0;
  for (size_t i = 0; i < places.size(); ++i)
    top = std::max(top, places[i].at.Y + shapes.sizeOf(s.poses[i][places[i].pose].kind).h);
  return top;
}

// Whether no two rectangles share area and each lies on the strip.
std::string faultOf(const Rectangles& shapes, const Strip& s, const std::vector<SqueezePlace>& places,
                    long long width) {
  for (size_t i = 0; i < places.size(); ++i) {
    const Rect a = shapes.sizeOf(s.poses[i][places[i].pose].kind);
    const GridPoint p = places[i].at;
    if (p.X < 0 || p.Y < 0 || p.X + a.w > width) return "part " + std::to_string(i) + " off the strip";
    for (size_t j = i + 1; j < places.size(); ++j) {
      const Rect b = shapes.sizeOf(s.poses[j][places[j].pose].kind);
      const GridPoint q = places[j].at;
      if (p.X < q.X + b.w && q.X < p.X + a.w && p.Y < q.Y + b.h && q.Y < p.Y + a.h)
        return "parts " + std::to_string(i) + " and " + std::to_string(j) + " overlap";
    }
  }
  return "";
}

TEST(Squeeze, OffersOnlyShorterLayoutsWithoutOverlap) {
  const long long width = 100 * MM;
  Rectangles shapes({{40 * MM, 30 * MM}, {60 * MM, 20 * MM}, {25 * MM, 25 * MM}}, width);
  const Strip s = stacked(shapes, {0, 1, 2, 0, 1, 2, 0, 2});
  const double work = squeeze(s.poses, 6, s.start, shapes, 200000);
  EXPECT_GT(work, 0);
  ASSERT_FALSE(shapes.offered.empty());
  long long last = lengthOf(shapes, s, s.start);
  for (const auto& places : shapes.offered) {
    EXPECT_EQ(faultOf(shapes, s, places, width), "");
    const long long length = lengthOf(shapes, s, places);
    EXPECT_LT(length, last);
    last = length;
  }
  // Stacked they reach 205 mm; the area alone needs 60 mm.
  EXPECT_LT(last, 120 * MM);
  // The same start and budget give the same layouts.
  Rectangles again({{40 * MM, 30 * MM}, {60 * MM, 20 * MM}, {25 * MM, 25 * MM}}, width);
  squeeze(s.poses, 6, s.start, again, 200000);
  ASSERT_EQ(again.offered.size(), shapes.offered.size());
  for (size_t k = 0; k < again.offered.size(); ++k)
    for (size_t i = 0; i < s.start.size(); ++i) {
      EXPECT_EQ(again.offered[k][i].at, shapes.offered[k][i].at);
      EXPECT_EQ(again.offered[k][i].pose, shapes.offered[k][i].pose);
    }
}

// A stop ends the squeeze at once; one part, or a layout where no part can
// come lower, gives nothing to offer.
TEST(Squeeze, StopsWhenAskedAndOffersNothingWhereNothingIsShorter) {
  const long long width = 100 * MM;
  Rectangles stopped({{40 * MM, 30 * MM}, {60 * MM, 20 * MM}}, width, 0);
  const Strip s = stacked(stopped, {0, 1, 0, 1});
  EXPECT_EQ(squeeze(s.poses, 4, s.start, stopped, 200000), 0);
  EXPECT_TRUE(stopped.offered.empty());

  Rectangles one({{40 * MM, 30 * MM}}, width);
  const Strip alone = stacked(one, {0});
  EXPECT_EQ(squeeze(alone.poses, 2, alone.start, one, 200000), 0);
  EXPECT_TRUE(one.offered.empty());

  // Two full-width bars, one on the other, cannot turn: already the shortest.
  Rectangles bars({{100 * MM, 10 * MM}}, width);
  const Strip pile = stacked(bars, {0, 0});
  squeeze(pile.poses, 2, pile.start, bars, 50000);
  EXPECT_TRUE(bars.offered.empty());
}

// Held parts stay exactly where they start while the others squeeze down
// onto them; a held part at the top leaves nothing to shorten.
TEST(Squeeze, HeldPartsNeverMove) {
  const long long width = 100 * MM;
  struct Case {
    const char* name;
    std::vector<size_t> kinds;  // of each part, stacked bottom up
    std::vector<bool> held;
    bool shorter;  // whether a shorter layout must be offered
  };
  // Kinds: a full-width bar, a 40 × 30 block, a 25 × 25 square.
  const Case cases[] = {
      {"bars below, blocks above", {0, 0, 1, 2, 1, 2, 1}, {true, true, false, false, false, false, false}, true},
      {"blocks held among moving squares", {1, 2, 1, 2, 2, 1}, {false, true, false, false, true, false}, true},
      {"a held block at the top", {1, 2, 1, 2, 1}, {false, false, false, false, true}, false},
  };
  for (const Case& c : cases) {
    Rectangles shapes({{100 * MM, 10 * MM}, {40 * MM, 30 * MM}, {25 * MM, 25 * MM}}, width);
    const Strip s = stacked(shapes, c.kinds);
    squeeze(s.poses, 6, s.start, shapes, 200000, c.held);
    EXPECT_EQ(!shapes.offered.empty(), c.shorter) << c.name;
    long long last = lengthOf(shapes, s, s.start);
    for (const auto& places : shapes.offered) {
      EXPECT_EQ(faultOf(shapes, s, places, width), "") << c.name;
      for (size_t i = 0; i < places.size(); ++i)
        if (c.held[i]) {
          EXPECT_EQ(places[i].at, s.start[i].at) << c.name << " part " << i;
          EXPECT_EQ(places[i].pose, s.start[i].pose) << c.name << " part " << i;
        }
      const long long length = lengthOf(shapes, s, places);
      EXPECT_LT(length, last) << c.name;
      last = length;
    }
  }
}

}  // namespace
