// Automatic nesting of a layout's sheet parts: greedy lowest-then-leftmost
// placement over the allowed angles, tried in two part orders and then in
// small changes of the best pass so far (orders and kept angles), each
// followed by a compaction, then parts at the ragged end of the best taken
// out and placed again; parts that do not fit are parked beside the sheet.
// Several such searches ("lanes") with draws of their own may run, the best
// winning.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sheetmetal/nesting/nesting_layout.hpp"

namespace sm::nesting {

// How far automatic nesting has come: parts placed in the current pass of
// all parts, and which pass of how many.
struct NestProgress {
  int placed = 0, total = 0, pass = 0, passes = 0;
};

struct NestOptions {
  std::optional<double> gap;  // default: the layout's gap
  std::optional<std::vector<double>> rotations;
  std::optional<double> margin;
  // Packing passes: the two orderings, then restarts that change the best
  // pass's order and angle choices. More passes, denser layouts; the same count, the same layout.
  // Without a count, passes go on while their work fits the budget.
  std::optional<double> passes;
  // Milliseconds the restarts and the search at the ragged end may take. The budget is counted in placement
  // work at a fixed rate, never on a clock, so the layout does not depend on
  // the machine's speed or load; the time taken only comes near it.
  std::optional<double> budgetMs;
  int threads = 1;  // lanes and passes run side by side; the layout does not depend on it
  // The lanes to run, by index below autoNestLanes(): each an independent
  // search of the whole budget (by default a share of it, where there are
  // several) with draws of its own, lane 0 the search a single lane runs.
  // The best wins, the lower lane on a tie, so callers may run lanes apart
  // (one engine each) and pick by NestResult::rank. Absent: all of them.
  // Checked against the lane count when nesting starts.
  std::optional<std::vector<int>> lanes;
  // Told after every part placed; answering false stops the nesting and
  // leaves the layout as it was.
  std::function<bool(const NestProgress&)> progress;
};

struct Utilization {
  double area = 0;   // mm² of material inside the sheet
  double sheet = 0;  // W × H
  double ratio = 0;
  int parts = 0;
  int onSheet = 0;  // parts with more than 1e-6 mm² inside the sheet
};

struct OversizePage {
  std::string label;
  int page = 0;
  double width = 0;
};

struct NestResult {
  int placed = 0;
  int passes = 0;  // packing passes taken into account
  std::vector<std::string> unplaced, approx;
  double usedHeight = 0;
  Utilization utilization;
  int setsSplit = 0, setRanges = 0;
  std::vector<OversizePage> oversize;
  bool touching = false;
  bool stopped = false;  // asked to stop: nothing changed
  // The lane whose layout this is, and how it ranks: of two layouts the one
  // with the lexicographically smaller rank is better; on equal ranks the
  // lower lane wins.
  int lane = 0;
  std::vector<double> rank;
};

NestResult autoNest(NestingLayout& layout, const NestOptions& options = {});
// The gap nesting keeps between parts: the option's, else the layout's;
// refused where it is no non-negative number.
double nestingGap(const NestingLayout& layout, const std::optional<double>& gap);
// Refuses nesting on a layout without a sheet, or with a sheet or gap the
// grid cannot hold, as autoNest does before it looks at the lanes.
void requireNestableSheet(const NestingLayout& layout, double gap);
// How many lanes autoNest would run for these options on this layout's
// parts and tray (what a session's nesting places).
int autoNestLanes(const NestingLayout& layout, const NestOptions& options = {});
Utilization utilization(const NestingLayout& layout);
// Readies what utilization() and canPlace() keep per part (outlines, then
// areas on the sheet), at most `count` parts' worth a call, so the first
// check after a layout comes whole need not make them all at once. Answers
// how much is left (0 when both find everything ready).
size_t warmChecks(const NestingLayout& layout, size_t count);
// Whether utilization() would measure a huge part's area again (a long
// task): a caller may take it from a worker instead.
bool utilizationCostly(const NestingLayout& layout);

inline constexpr const char* GAP_INVALID = "零件间距必须为非负毫米数值";
inline constexpr const char* ROTATIONS_INVALID = "旋转角度必须是数字列表";
inline constexpr const char* NO_SHEET = "请先填写材料规格（板材宽和高）";
inline constexpr const char* NO_PARTS = "还没有可排版的零件";
inline constexpr const char* MARGIN_INVALID = "板边间距必须为非负毫米数值";
inline constexpr const char* PASSES_INVALID = "排版轮数必须为 1 到 1000 的整数";
inline constexpr const char* LANES_INVALID = "排版分路必须是互不重复的分路序号列表（0 到分路数减 1 的整数）";
inline constexpr const char* BUDGET_INVALID = "排版时间预算必须为 0 到 600000 毫秒";

}  // namespace sm::nesting
