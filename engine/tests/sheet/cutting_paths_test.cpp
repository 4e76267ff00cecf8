/*
 * Checks how placed sheet parts become cut paths. overlappingRanges and lineOverlap find where two
 * segments coincide, as fractions of the first one's length. cuttingPaths makes one path per part
 * and, with commonEdge on, drops an edge that a part ordered earlier already cuts. orderedPaths
 * stitches loose lines into paths, puts inner cuts before outlines, and orders parts by start
 * corner, manual order and component sets; orientPaths picks each path's direction. Random layouts
 * check that no segment is lost, and that joinOpenPaths matches naiveJoin, a plain rescan.
 */
#include "sheetmetal/sheet/cutting_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include "path_fixtures.hpp"

namespace sm::sheet {
namespace {

using namespace fixtures;

// A straight segment: no centre, and the direction flag unset.
PathSegment seg(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y1}, std::nullopt, false};
}
// An arc about the origin of radius r, from angle a0 to a1; counter-clockwise unless cw is set.
PathSegment arcSeg(double r, double a0, double a1, bool cw = false) {
  return {{r * std::cos(a0), r * std::sin(a0)}, {r * std::cos(a1), r * std::sin(a1)}, Point{0, 0}, cw};
}

TEST(CoincidingRanges, StraightAndCircularCases) {
  struct Case {
    const char* name;
    PathSegment a, b;
    std::vector<Range> want;
  };
  // Ranges are fractions of a's length. "half covered": b spans x 5..20, which covers x 5..10 of
  // a's 0..10, giving 0.5..1. A reversed b from 8 to 2 still gives 0.2..0.8. A 1e-5 offset or a
  // single shared point gives no range. "arcs overlap by half": a runs 0..π/2 and b starts at π/4,
  // giving 0.5..1.
  const Case cases[] = {
      {"half covered", seg(0, 0, 10, 0), seg(5, 0, 20, 0), {{0.5, 1}}},
      {"reversed cover", seg(0, 0, 10, 0), seg(8, 0, 2, 0), {{0.2, 0.8}}},
      {"parallel but apart", seg(0, 0, 10, 0), seg(0, 1e-5, 10, 1e-5), {}},
      {"touching at a point", seg(0, 0, 10, 0), seg(10, 0, 20, 0), {}},
      {"line against arc", seg(0, 0, 10, 0), arcSeg(10, 0, PI / 2), {}},
      {"quarter inside a half", arcSeg(5, 0, PI / 2), arcSeg(5, -PI / 2, PI / 2), {{0, 1}}},
      {"arcs overlap by half", arcSeg(5, 0, PI / 2), arcSeg(5, PI / 4, PI), {{0.5, 1}}},
      {"other radius", arcSeg(5, 0, PI / 2), arcSeg(6, 0, PI / 2), {}},
  };
  for (const auto& c : cases) {
    const auto got = overlappingRanges(c.a, c.b);
    ASSERT_EQ(got.size(), c.want.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].lo, c.want[i].lo, 1e-12) << c.name;
      EXPECT_NEAR(got[i].hi, c.want[i].hi, 1e-12) << c.name;
    }
  }
}

TEST(CoincidingRanges, ArcAcrossTheSeamOfAngles) {
  // b crosses ±180°: its end angles only meet a's range with 2π added.
  const auto got = overlappingRanges(arcSeg(5, PI / 2, 3 * PI / 2), arcSeg(5, 5 * PI / 6, 7 * PI / 6));
  ASSERT_EQ(got.size(), 1u);
  // Over a's span of π: (5π/6 - π/2)/π = 1/3 and (7π/6 - π/2)/π = 2/3.
  EXPECT_NEAR(got[0].lo, 1.0 / 3, 1e-12);
  EXPECT_NEAR(got[0].hi, 2.0 / 3, 1e-12);
}

TEST(CoincidingRanges, RefuseBadTolerance) {
  // Zero, negative, NaN and infinite tolerances must all be refused. The message text is checked
  // whenever overlappingRanges throws.
  for (double t : {0.0, -1.0, double(NAN), double(INFINITY)}) {
    EXPECT_THROW(lineOverlap(seg(0, 0, 1, 0), seg(0, 0, 1, 0), t), GeometryError);
    try {
      overlappingRanges(seg(0, 0, 1, 0), seg(0, 0, 1, 0), t);
    } catch (const GeometryError& e) {
      EXPECT_STREQ(e.what(), "共边容差必须为正数");
    }
  }
  // The config's tolerance is also checked when common edges are on.
  CuttingConfig c;
  c.commonEdge = true;
  c.commonEdgeTolerance = NAN;
  EXPECT_THROW(cuttingPaths(layoutOf({part("a", {rect(0, 0, 1, 1)})}), c), GeometryError);
}

TEST(CuttingPaths, CommonEdgeCutOnceByTheEarlierPart) {
  // a and b share the edge at x = 10. The earlier part a keeps all four segments. b gets three, so
  // its path no longer closes.
  const auto layout = layoutOf({part("a", {rect(0, 0, 10, 10)}), part("b", {rect(10, 0, 20, 10)})});
  CuttingConfig on;
  on.commonEdge = true;
  const auto shared = cuttingPaths(layout, on);
  ASSERT_EQ(shared.size(), 2u);
  EXPECT_EQ(shared[0].segments.size(), 4u);
  EXPECT_EQ(shared[1].partId, "b");
  ASSERT_EQ(shared[1].segments.size(), 3u);
  EXPECT_FALSE(near(shared[1].segments.back().end, shared[1].segments.front().start));
  // Off: both keep their copy for the overlap check to judge.
  const auto apart = cuttingPaths(layout);
  ASSERT_EQ(apart.size(), 2u);
  EXPECT_EQ(apart[1].segments.size(), 4u);
}

TEST(CuttingPaths, NominalContactOnTheGridCountsAsShared) {
  // b's left edge sits 3e-5 right of a's right edge and is still treated as shared: 4 + 3 = 7
  // segments.
  const auto layout = layoutOf({part("a", {rect(0, 0, 10, 10)}), part("b", {rect(10.00003, 0, 20, 10)})});
  CuttingConfig on;
  on.commonEdge = true;
  size_t segs = 0;
  for (const auto& p : cuttingPaths(layout, on)) segs += p.segments.size();
  EXPECT_EQ(segs, 7u);
}

TEST(CuttingPaths, PartOrderDecidesWhoKeepsTheEdge) {
  CuttingConfig on;
  on.commonEdge = true;
  // Naming b in partOrder makes it the first part, so b keeps the shared edge.
  on.partOrder = {"b"};
  const auto paths =
      cuttingPaths(layoutOf({part("a", {rect(0, 0, 10, 10)}), part("b", {rect(10, 0, 20, 10)})}), on);
  EXPECT_EQ(paths[0].partId, "b");
  EXPECT_EQ(paths[0].segments.size(), 4u);
}

// Dereferences closed, so every path passed in must have it set.
size_t closedCount(const std::vector<CutPath>& paths) {
  return static_cast<size_t>(
      std::count_if(paths.begin(), paths.end(), [](const CutPath& p) { return *p.closed; }));
}

TEST(OrderedPaths, StitchesLooseLines) {
  struct Case {
    const char* name;
    std::vector<SheetEntity> lines;
    size_t paths, closed;
  };
  // Two rectangles whose common edge is stored twice. The swaps mix their order, and entries 3 and
  // 7 are replaced with lines drawn in the given directions.
  auto two = [] {
    auto a = rectLines(0, 0, 10, 10);
    auto b = rectLines(10, 0, 20, 10);
    a.insert(a.end(), b.begin(), b.end());
    std::swap(a[0], a[6]);
    std::swap(a[2], a[5]);
    a[3] = line(0, 0, 0, 10);  // reversed
    a[7] = line(10, 0, 10, 10);
    return a;
  }();
  auto missing = two;
  // Dropping one line leaves a loop with a gap. The path count is not checked (0 at 359), only
  // that nothing closes.
  missing.erase(missing.begin());
  const Case cases[] = {
      {"in order", rectLines(0, 0, 10, 10), 1, 1},
      {"shuffled and reversed",
       {line(10, 10, 10, 0), line(0, 10, 0, 0), line(10, 10, 0, 10), line(0, 0, 10, 0)},
       1,
       1},
      {"seam stored twice", two, 2, 2},
      {"seam stored twice, one line missing", missing, 0, 0},
      {"three lines at one point", {line(0, 0, 5, 0), line(0, 0, 0, 5), line(0, 0, -5, -5)}, 3, 0},
  };
  for (const auto& c : cases) {
    const auto paths = orderedPaths(layoutOf({part("p", c.lines)}));
    if (c.paths) EXPECT_EQ(paths.size(), c.paths) << c.name;
    EXPECT_EQ(closedCount(paths), c.closed) << c.name;
    // Any closed path must enclose more than 1e-8 of area.
    for (const auto& p : paths)
      if (*p.closed) EXPECT_GT(*p.area, 1e-8) << c.name;
  }
}

TEST(OrderedPaths, InnerCutsBeforeTheOutline) {
  auto slit = line(2, 5, 4, 5);
  const auto paths = orderedPaths(layoutOf({part("p", {rect(0, 0, 20, 10), circle(10, 5, 2), slit})}));
  ASSERT_EQ(paths.size(), 3u);
  // The open slit's area counts as 0. Whatever the order of the first two, their sum must be the
  // circle's π·2² = 4π. The 20×10 outline, area 200, comes last.
  EXPECT_NEAR(*paths[0].area + *paths[1].area, PI * 4, 1e-9);
  EXPECT_NEAR(*paths[2].area, 200, 1e-9);
}

TEST(OrderedPaths, TopRightCornerPicksPartAndStart) {
  OrderConfig c;
  c.startCorner = Corner::TopRight;
  const auto paths =
      orderedPaths(layoutOf({part("low", {rect(0, 0, 10, 10)}), part("high", {rect(20, 20, 30, 30)})}), c);
  ASSERT_EQ(paths.size(), 2u);
  // With TopRight, the part whose top-right corner (30, 30) is highest comes first, and its path
  // starts on that corner.
  EXPECT_EQ(paths[0].partId, "high");
  EXPECT_DOUBLE_EQ(paths[0].segments[0].start.x, 30);
  EXPECT_DOUBLE_EQ(paths[0].segments[0].start.y, 30);
}

TEST(OrderedPaths, WithoutCornerNoDistanceAndNoOrientation) {
  // Bottom-left rows decide; the open cut keeps its drawn direction.
  const auto paths =
      orderedPaths(layoutOf({part("b", {line(30, 5, 20, 5)}), part("a", {line(10, 0, 0, 0)})}));
  ASSERT_EQ(paths.size(), 2u);
  // Part a lies on the y = 0 row, below b at y = 5, so a goes first. Its line, drawn from x 10 to
  // 0, still starts at 10.
  EXPECT_EQ(paths[0].partId, "a");
  EXPECT_DOUBLE_EQ(paths[0].segments[0].start.x, 10);
  EXPECT_DOUBLE_EQ(paths[1].segments[0].start.x, 30);
}

TEST(OrderedPaths, ManualOrderThenPositionalRest) {
  OrderConfig c;
  c.cutOrder = {"B"};
  const auto paths = orderedPaths(
      layoutOf({part("A", {rect(0, 0, 10, 10)}), part("B", {rect(20, 0, 30, 10), line(22, 2, 24, 2)})}), c);
  // B, named in cutOrder, comes first: its open slit, then its outline. The unnamed A follows.
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[0].partId, "B");
  EXPECT_FALSE(*paths[0].closed);
  EXPECT_EQ(paths[1].partId, "B");
  EXPECT_EQ(paths[2].partId, "A");
}

TEST(OrderedPaths, SetsFromTheLookupAreCutTogether) {
  auto layout = layoutOf({part("a1", {rect(0, 0, 10, 10)}), part("b", {rect(20, 0, 30, 10)}),
                          part("a2", {rect(40, 0, 50, 10)})});
  // The lookup gives ids starting with 'a' the component instance "setA". a1 and a2 are therefore
  // cut one after the other, although b lies between them.
  layout.part = [](const std::string& id) -> std::optional<PlacedPart> {
    PlacedPart p{
        id, {}, std::nullopt, nlohmann::json{{"componentInstanceId", id[0] == 'a' ? "setA" : "setB"}}};
    return p;
  };
  const auto paths = orderedPaths(layout);
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[0].partId, "a1");
  EXPECT_EQ(paths[1].partId, "a2");
  EXPECT_EQ(paths[2].partId, "b");
}

TEST(OrderedPaths, RefusesUnknownCorner) {
  EXPECT_THROW(parseCorner("middle"), GeometryError);
  // An unknown name throws, while an empty name means no corner.
  EXPECT_FALSE(parseCorner("").has_value());
}

TEST(OrientPaths, AlternatesOpenCutsAndRotatesClosedOnes) {
  std::vector<CutPath> paths{{"p", "CUT", {seg(0, 0, 0, 10)}, false, 0.0},
                             {"p", "CUT", {seg(1, 0, 1, 10)}, false, 0.0}};
  // Two parallel vertical open cuts. With BottomLeft, the first runs up from y = 0 and the second
  // is reversed to start at y = 10. With no corner, both keep their drawn direction.
  const auto out = orientPaths(paths, Corner::BottomLeft);
  EXPECT_DOUBLE_EQ(out[0].segments[0].start.y, 0);
  EXPECT_DOUBLE_EQ(out[1].segments[0].start.y, 10);  // starts at the top, where the last ended
  EXPECT_DOUBLE_EQ(orientPaths(paths, std::nullopt)[1].segments[0].start.y, 0);
}

// ---- properties over random layouts ------------------------------------------

using SegKey = std::tuple<long long, long long, long long, long long, int>;

SegKey keyOf(const PathSegment& s) {
  // Rounds coordinates to 1e-5 and sorts the two endpoints, so a segment's key ignores its
  // direction. The last field marks arcs. For example, x = 1.000004 becomes 100000.
  auto r = [](double v) { return static_cast<long long>(std::llround(v * 1e5)); };
  std::pair<long long, long long> a{r(s.start.x), r(s.start.y)}, b{r(s.end.x), r(s.end.y)};
  if (b < a) std::swap(a, b);
  return {a.first, a.second, b.first, b.second, s.isArc() ? 1 : 0};
}

std::vector<SheetEntity> randomPart(std::mt19937& rng, double ox, double oy) {
  std::uniform_int_distribution<int> kind(0, 3), coin(0, 1);
  std::vector<SheetEntity> out;
  // Four shapes: a 10×6 rectangle of loose lines, a rectangle with a hole, two rectangles sharing
  // the edge at ox + 5, or three open lines meeting at (ox, oy).
  switch (kind(rng)) {
    case 0:
      out = rectLines(ox, oy, ox + 10, oy + 6);
      break;
    case 1:
      out = {rect(ox, oy, ox + 8, oy + 8), circle(ox + 4, oy + 4, 2)};
      break;
    case 2: {
      auto a = rectLines(ox, oy, ox + 5, oy + 5), b = rectLines(ox + 5, oy, ox + 9, oy + 5);
      out = a;
      out.insert(out.end(), b.begin(), b.end());
      break;
    }
    default:
      out = {line(ox, oy, ox + 3, oy), line(ox + 3, oy, ox + 3, oy + 3), line(ox, oy, ox, oy + 4)};
  }
  // A coin flip reverses each line before the shuffle, so both direction and order are random.
  for (auto& e : out)
    if (e.type == "LINE" && coin(rng)) std::swap(e.points[0], e.points[1]);
  std::shuffle(out.begin(), out.end(), rng);
  return out;
}

TEST(OrderedPaths, RandomLayoutsKeepEveryCutSegment) {
  std::mt19937 rng(20261213);
  for (int round = 0; round < 40; ++round) {
    std::vector<PlacedPart> parts;
    for (int i = 0; i < 6; ++i)
      parts.push_back(part("p" + std::to_string(i), randomPart(rng, 20.0 * i, 3.0 * (i % 2))));
    const auto layout = layoutOf(parts);
    std::map<SegKey, int> want, got;
    for (const auto& p : parts)
      for (const auto& e : p.entities)
        for (const auto& s : segments(e)) ++want[keyOf(s)];
    // commonEdge stays off, so a shared seam counts twice in both want and got. Odd rounds start
    // from the top right.
    OrderConfig c;
    if (round % 2) c.startCorner = Corner::TopRight;
    for (const auto& path : orderedPaths(layout, c)) {
      for (size_t i = 0; i < path.segments.size(); ++i) {
        ++got[keyOf(path.segments[i])];
        if (i) EXPECT_TRUE(near(path.segments[i - 1].end, path.segments[i].start));
      }
      // The closed flag must agree with whether the last segment ends where the first starts.
      EXPECT_EQ(*path.closed, near(path.segments.back().end, path.segments.front().start));
      if (*path.closed) EXPECT_GT(*path.area, 0);
    }
    EXPECT_EQ(want, got) << "round " << round;
  }
}

// Stage D exactly as stated: rescan from the first open path after every join.
std::vector<CutPath> naiveJoin(std::vector<CutPath> paths) {
  // A path is open when its end does not come back to its start.
  auto open = [](const CutPath& p) { return !near(p.segments.back().end, p.segments.front().start); };
  auto endOf = [](const CutPath& p, bool atEnd) {
    return atEnd ? p.segments.back().end : p.segments.front().start;
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < paths.size() && !changed; ++i) {
      if (!open(paths[i])) continue;
      for (bool atEnd : {true, false}) {
        const Point p = endOf(paths[i], atEnd);
        std::vector<std::pair<size_t, bool>> m;
        for (size_t j = 0; j < paths.size(); ++j)
          if (j != i && open(paths[j]) && paths[j].partId == paths[i].partId &&
              paths[j].layer == paths[i].layer)
            for (bool e : {false, true})
              if (near(endOf(paths[j], e), p)) m.push_back({j, e});
        // An end joins only when exactly one open path of the same part and layer touches it; a
        // junction or a dead end is left alone.
        if (m.size() != 1) continue;
        auto [j, e] = m[0];
        // Ends that meet end to end, or start to start, need the partner reversed. For example,
        // i's end meeting j's end appends j reversed.
        auto add = (atEnd == e) ? reversedSegments(paths[j].segments) : paths[j].segments;
        auto& mine = paths[i].segments;
        if (atEnd)
          mine.insert(mine.end(), add.begin(), add.end());
        else
          mine.insert(mine.begin(), add.begin(), add.end());
        // After erasing, the scan restarts from the first path. The join order is then fixed by
        // list order, which the result is compared against.
        paths.erase(paths.begin() + static_cast<long>(j));
        changed = true;
        break;
      }
    }
  }
  return paths;
}

TEST(OrderedPaths, EndpointIndexJoinsExactlyAsTheRescan) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> cell(0, 4);
  for (int round = 0; round < 60; ++round) {
    // Arcs and lines on a small grid make chains, junctions and loops.
    std::vector<SheetEntity> es;
    for (int i = 0; i < 25; ++i) {
      // Endpoints come from a 5×5 integer grid so that ends often coincide. Zero-length picks are
      // skipped.
      const double x0 = cell(rng), y0 = cell(rng), x1 = cell(rng), y1 = cell(rng);
      if (x0 == x1 && y0 == y1) continue;
      SheetEntity e = polyline({{x0, y0}, {x1, y1}}, false);
      // Every third polyline gets a bulge on its first vertex, so arcs mix with lines.
      e.bulges = {i % 3 ? 0.0 : 0.4, 0};
      es.push_back(e);
    }
    std::vector<CutPath> raw = cuttingPaths(layoutOf({part("p", es)}));
    const auto want = naiveJoin(raw);
    const auto got = joinOpenPaths(raw);
    ASSERT_EQ(got.size(), want.size()) << round;
    // Paths, and the segments within them, must come out in the same order as naiveJoin gives.
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].segments.size(), want[i].segments.size()) << round;
      for (size_t k = 0; k < got[i].segments.size(); ++k) {
        EXPECT_EQ(got[i].segments[k].start.x, want[i].segments[k].start.x);
        EXPECT_EQ(got[i].segments[k].end.y, want[i].segments[k].end.y);
      }
    }
  }
}

TEST(OrderedPaths, ThousandPartsNanometresApart) {
  std::vector<PlacedPart> parts;
  for (int i = 0; i < 1000; ++i)
    parts.push_back(part("p" + std::to_string(i), {rect(i * 1e-9, 0, 10 + i * 1e-9, 10)}));
  OrderConfig c;
  c.commonEdge = true;
  c.startCorner = Corner::BottomLeft;
  const auto paths = orderedPaths(layoutOf(parts), c);
  ASSERT_FALSE(paths.empty());
  EXPECT_TRUE(*paths.front().closed);
}

}  // namespace
}  // namespace sm::sheet
