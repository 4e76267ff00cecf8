/*
 * Tests the trial run. buildRun turns cut paths, a stock box, a start corner and speeds into timed
 * legs, with a total time, a verdict, a level and a list of breaks. legAt reads the position at a
 * given time along those legs, and pointOn and formatSeconds are checked on their own. Every
 * request goes through the helper below, so expected times follow from its fixed speeds.
 */
#include "sheetmetal/machine/trial_run.hpp"

#include <gtest/gtest.h>

#include "machine_fixtures.hpp"
#include "sheetmetal/machine/postprocessors.hpp"

namespace {

using namespace sm::machine;
using namespace machine_fixtures;

// Feed 1200 mm/min (20 mm/s), rapid 12000 mm/min and 0.5 s per pierce. A null start corner puts
// the origin where the first square starts, so no travel leg comes before the cut.
TrialRequest request(std::vector<CutPath> paths, Json stock) {
  TrialRequest r;
  r.paths = std::move(paths);
  r.stock = std::move(stock);
  r.startCorner = Json();
  r.feed = 1200;
  r.rapidFeed = 12000;
  r.pierceSeconds = 0.5;
  return r;
}

const Json BOX_100 = {{"minX", 0}, {"minY", 0}, {"maxX", 100}, {"maxY", 100}};

TEST(TrialRun, SquareFromTheOriginIsOneCutLeg) {
  const TrialRun run = buildRun(request({square(0, 0, 100)}, BOX_100));
  ASSERT_EQ(run.legs.size(), 1u);
  EXPECT_TRUE(run.legs[0].cut);
  // The perimeter is 400 mm; at 20 mm/s that takes 20 s, plus the 0.5 s pierce.
  EXPECT_DOUBLE_EQ(run.total, 20.5);
  EXPECT_EQ(run.verdict, "顺畅");
  EXPECT_EQ(run.level, "good");
  EXPECT_EQ(run.legs[0].partId, "第 1 刀");
}

TEST(TrialRun, GapsAndLongTravelsDecideTheVerdict) {
  CutPath broken = square(0, 0, 10);
  // A 0.01 mm gap between segments is enough to change the verdict and to be listed in breaks.
  broken.segments[2].start.x += 0.01;
  EXPECT_EQ(buildRun(request({broken}, BOX_100)).verdict, "路径有断点");
  EXPECT_EQ(buildRun(request({broken}, BOX_100)).breaks, std::vector<int>{1});

  // The box may be given by width and height instead of max keys.
  const Json box = {{"minX", 0}, {"minY", 0}, {"width", 1000}, {"height", 1000}};
  // Enough cutting that the travel ratio alone stays below 0.2.
  const CutPath big = square(0, 0, 1000);
  const TrialRun three =
      buildRun(request({big, big, big, square(600, 600, 1), square(0, 0, 1), square(600, 600, 1)}, box));
  // This is a quarter of the box diagonal: 1414.21 / 4.
  EXPECT_NEAR(three.longThreshold, 353.5533905932738, 1e-9);
  // Each hop between (0,0) and (600,600) is 848.5 mm, above the threshold, and there are three
  // such hops.
  EXPECT_EQ(three.longTravels.size(), 3u);
  EXPECT_EQ(three.verdict, "空程偏多");
  EXPECT_LT(three.travelRatio, 0.5);
  const TrialRun one = buildRun(request({big, big, big, square(600, 600, 1)}, box));
  EXPECT_LT(one.travelRatio, 0.2);
  EXPECT_EQ(one.verdict, "基本顺畅");
}

TEST(TrialRun, ReturnToOriginAndCorners) {
  TrialRequest r = request({square(10, 10, 10)}, BOX_100);
  // The top-right corner moves the origin away from the path, so a rapid leg comes before the cut.
  r.startCorner = "top-right";
  EXPECT_EQ(buildRun(r).legs.size(), 2u);
  r.returnToOrigin = true;
  const TrialRun run = buildRun(r);
  ASSERT_EQ(run.legs.size(), 3u);
  EXPECT_TRUE(run.legs[2].returning);
  EXPECT_FALSE(run.legs[2].nextPathIndex.has_value());
  EXPECT_DOUBLE_EQ(run.origin.x, 100);
  EXPECT_DOUBLE_EQ(run.origin.y, 100);
  EXPECT_DOUBLE_EQ(run.startMachine.x, 90);
  EXPECT_DOUBLE_EQ(run.startMachine.y, 90);
  // At the total time the return leg has ended back at the origin.
  EXPECT_DOUBLE_EQ(legAt(run, run.total).at.x, 100);
}

TEST(TrialRun, ZeroLengthPathStillPierces) {
  CutPath dot;
  dot.layer = "CUT";
  dot.segments = {line({0, 0}, {0, 0})};
  const TrialRun run = buildRun(request({dot}, BOX_100));
  // A path of zero length still costs the pierce. At 0.25 s it is mid-pierce, so cut progress is
  // 0.
  EXPECT_DOUBLE_EQ(run.total, 0.5);
  const LegPosition p = legAt(run, 0.25);
  EXPECT_EQ(*p.cutProgress, 0);
}

TEST(TrialRun, LegAtDuringPierceAndAtTheEnd) {
  const TrialRun run = buildRun(request({square(50, 50, 10)}, BOX_100));
  ASSERT_EQ(run.legs.size(), 2u);
  const double pierceMid = run.legs[1].startTime + 0.25;
  const LegPosition pierce = legAt(run, pierceMid);
  EXPECT_EQ(pierce.index, 1u);
  EXPECT_EQ(*pierce.cutProgress, 0);
  EXPECT_DOUBLE_EQ(pierce.at.x, 50);
  EXPECT_DOUBLE_EQ(pierce.at.y, 50);
  // After the 0.5 s pierce, 1 s cuts 20 mm: 10 mm along the first side and 10 mm up the second.
  const LegPosition half = legAt(run, run.legs[1].startTime + 0.5 + 1);  // 20 mm along at 1200 mm/min
  EXPECT_NEAR(half.at.x, 60, 1e-9);
  EXPECT_NEAR(half.at.y, 60, 1e-9);
  // Times past the end clamp to progress 1, back where the closed square began.
  const LegPosition end = legAt(run, run.total + 5);
  EXPECT_DOUBLE_EQ(end.progress, 1);
  EXPECT_NEAR(end.at.x, 50, 1e-9);
  // Halfway through the rapid leg from (0,0) to (50,50) gives x = 25. Rapid legs carry no cut
  // progress.
  const LegPosition rapidHalf = legAt(run, run.legs[0].duration / 2);
  EXPECT_FALSE(rapidHalf.cutProgress.has_value());
  EXPECT_NEAR(rapidHalf.at.x, 25, 1e-9);
}

TEST(TrialRun, Refusals) {
  // Returns the MachineError text, or an empty string when nothing throws.
  auto message = [](TrialRequest r) {
    try {
      buildRun(r);
    } catch (const MachineError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(message(request({}, BOX_100)), "没有可切割的路径");
  TrialRequest r = request({square(0, 0, 1)}, BOX_100);
  r.feed = 0;
  EXPECT_EQ(message(r), "切割速度必须大于零");
  r = request({square(0, 0, 1)}, BOX_100);
  // An infinite rapid feed in the JSON number form is refused with the same message as a
  // non-positive one.
  r.rapidFeed = Json{{"$number", "Infinity"}};
  EXPECT_EQ(message(r), "空程速度必须大于零");
  r = request({square(0, 0, 1)}, BOX_100);
  r.pierceSeconds = -1;
  EXPECT_EQ(message(r), "每刀穿孔时间不能为负数");
  EXPECT_EQ(message(request({square(0, 0, 1)}, Json::object())), "试运行需要有效的零件组外包框");
  EXPECT_EQ(message(request({square(0, 0, 1)}, {{"maxX", -1}, {"maxY", 1}})), "试运行需要有效的零件组外包框");
  r = request({square(0, 0, 1)}, BOX_100);
  r.startCorner = "middle";
  EXPECT_EQ(message(r), "切割起点无效");
  CutPath empty;
  // Paths are counted from 1 in the message.
  EXPECT_EQ(message(request({square(0, 0, 1), empty}, BOX_100)), "第 2 条切割路径为空");
  EXPECT_THROW(legAt(TrialRun{}, 0), MachineError);
}

TEST(TrialRun, PointOnAndDurations) {
  // The arc runs from (10,0) to (-10,0) about the origin over the top, so it is 10π long and its
  // midpoint is (0,10).
  const std::vector<PathSegment> arcThenLine = {{{10, 0}, {-10, 0}, Point{0, 0}, false},
                                                line({-10, 0}, {-10, 5})};
  const Point top = pointOn(arcThenLine, 10 * M_PI / 2);
  EXPECT_NEAR(top.x, 0, 1e-9);
  EXPECT_NEAR(top.y, 10, 1e-9);
  // Distances past the end clamp to the last point, and negative distances clamp to the first. An
  // empty list gives (0,0).
  EXPECT_NEAR(pointOn(arcThenLine, 1e9).y, 5, 1e-12);
  EXPECT_NEAR(pointOn(arcThenLine, -3).x, 10, 1e-12);
  EXPECT_EQ(pointOn({}, 3).x, 0);
  // 59.5 s rounds up to one minute, and negative times show as 0 s. Seconds get two digits only
  // when minutes are shown without hours.
  const std::vector<std::pair<double, std::string>> times = {
      {3725, "1 小时 2 分 5 秒"}, {65, "1 分 05 秒"}, {5, "5 秒"},
      {59.5, "1 分 00 秒"},       {-3, "0 秒"},       {3600, "1 小时 0 分 0 秒"}};
  for (const auto& [s, text] : times) EXPECT_EQ(formatSeconds(s), text) << s;
}

}  // namespace
