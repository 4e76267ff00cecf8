// The ragged end's search against a stand-in placer whose tries come out
// shorter, level or refused in a fixed pattern: what it keeps, and when it stops.
#include "sheetmetal/nesting/ragged_end.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace sm::nesting;
using sm::geometry::GridBox;

ClipperLib::cInt topOf(const std::vector<GridBox>& boxes) {
  ClipperLib::cInt top = 0;
  for (const GridBox& b : boxes) top = std::max(top, b.maxY);
  return top;
}

// Parts in a column; a try moves the parts it takes out by an amount drawn
// from its own counter: down, up past the limit (refused, as the placer
// refuses), or level, sideways. Every call is written down.
class StandIn final : public Repacking {
 public:
  explicit StandIn(size_t parts, double costPerTry = 10, int stopAfter = -1, bool refuseAll = false)
      : cost_(costPerTry), stopAfter_(stopAfter), refuseAll_(refuseAll) {
    for (size_t i = 0; i < parts; ++i)
      kept_.push_back(
          {0, static_cast<ClipperLib::cInt>(100 * i), 90, static_cast<ClipperLib::cInt>(100 * i + 90)});
  }

  std::vector<GridBox> boxes() const override { return kept_; }

  std::optional<std::vector<GridBox>> repack(const std::vector<Again>& again, AngleChoice choice,
                                             ClipperLib::cInt limit) override {
    work_ += cost_;
    ++tries;
    log += "try";
    for (const Again& a : again) log += " " + std::to_string(a.part) + "@" + std::to_string(a.angle);
    log += " c" + std::to_string(static_cast<int>(choice)) + " <=" + std::to_string(limit) + "\n";
    std::vector<GridBox> out = kept_;
    const ClipperLib::cInt shift =
        std::vector<ClipperLib::cInt>{-7, 40, 0, 13, 0, -3}[static_cast<size_t>(tries % 6)];
    for (const Again& a : again) {
      GridBox& b = out[a.part];
      b.minY += shift;
      b.maxY += shift;
      if (shift == 0) b.minX += 5, b.maxX += 5;
    }
    if (refuseAll_ || topOf(out) > limit) return std::nullopt;
    tried_ = out;
    return out;
  }

  void keep() override {
    const ClipperLib::cInt before = topOf(kept_);
    kept_ = *tried_;
    ++keeps;
    everLonger = everLonger || topOf(kept_) > before;
    log += "keep\n";
  }

  double work() const override { return work_; }
  bool stopped() override { return stopAfter_ >= 0 && tries >= stopAfter_; }

  int tries = 0, keeps = 0;
  bool everLonger = false;
  std::string log;

 private:
  std::vector<GridBox> kept_;
  std::optional<std::vector<GridBox>> tried_;
  double work_ = 0, cost_;
  int stopAfter_;
  bool refuseAll_;
};

TEST(RaggedEnd, NeverKeepsALongerLayoutAndShortensWhereATryIsShorter) {
  for (size_t parts : {2, 5, 30}) {
    StandIn layout(parts);
    const ClipperLib::cInt start = topOf(layout.boxes());
    const int kept = repackRaggedEnd(layout, 400);
    EXPECT_EQ(kept, layout.keeps);
    EXPECT_FALSE(layout.everLonger) << parts;
    EXPECT_LT(topOf(layout.boxes()), start) << parts;
    // Level tries that push parts sideways only are kept too: the search walks on.
    EXPECT_GT(layout.keeps, 0);
  }
}

TEST(RaggedEnd, StopsAtItsBudgetOrWhenAskedAndLeavesASinglePartAlone) {
  StandIn budgeted(10, 25);
  repackRaggedEnd(budgeted, 100);
  EXPECT_EQ(budgeted.tries, 4);  // the try that reaches the budget is the last

  StandIn asked(10, 1, 3);
  repackRaggedEnd(asked, 1e9);
  EXPECT_EQ(asked.tries, 3);

  StandIn alone(1);
  EXPECT_EQ(repackRaggedEnd(alone, 1e9), 0);
  EXPECT_EQ(alone.tries, 0);

  StandIn none(10);
  repackRaggedEnd(none, 0);
  EXPECT_EQ(none.tries, 0);
}

// Tries in a row that keep nothing end the search before its budget; tries
// that keep something start the count again.
TEST(RaggedEnd, StopsAfterAsManyTriesInARowAsAllowedKeepNothing) {
  StandIn refused(10, 1, -1, true);
  EXPECT_EQ(repackRaggedEnd(refused, 1e9, RAGGED_END_SEED, 5), 0);
  EXPECT_EQ(refused.tries, 5);

  StandIn keeping(10), unbounded(10);
  repackRaggedEnd(keeping, 400, RAGGED_END_SEED, 6);
  repackRaggedEnd(unbounded, 400);
  EXPECT_EQ(keeping.tries, 40);
  EXPECT_EQ(keeping.log, unbounded.log);
}

// The same layout and budget, the same tries in the same order: the answer
// must not depend on anything but its input.
TEST(RaggedEnd, TriesTheSameSequenceEveryTime) {
  StandIn a(12), b(12);
  repackRaggedEnd(a, 300);
  repackRaggedEnd(b, 300);
  EXPECT_EQ(a.log, b.log);
  EXPECT_NE(a.log.find("keep"), std::string::npos);
}

}  // namespace
