// Trial run of a sheet: legs in time order, totals and a verdict on how
// smoothly the paths follow one another.
#include "sheetmetal/machine/trial_run.hpp"

#include <algorithm>
#include <cmath>

#include "sheetmetal/machine/postprocessors.hpp"
#include "sheetmetal/number_text.hpp"
#include "sheetmetal/sheet/mm_tolerances.hpp"

namespace sm::machine {
namespace {

constexpr double LONG_TRAVEL_MIN = 100;
constexpr double LONG_TRAVEL_DIAGONAL = 0.25;
const char* const BAD_BOX = "试运行需要有效的零件组外包框";

// Returns NaN rather than zero for a missing key, so frameOf's finiteness check rejects a box that
// gives neither a max nor a size.
double boxValue(const Json& box, const char* key) { return given(box, key) ? numberOf(box[key]) : NAN; }

struct Frame {
  double minX, minY, width, height;
};

Frame frameOf(const Json& box) {
  const double minX = given(box, "minX") ? numberOf(box["minX"]) : 0;
  const double minY = given(box, "minY") ? numberOf(box["minY"]) : 0;
  // maxX wins over width when both are given. For example, minX 10 and maxX 60 give a width of 50,
  // and a box with neither key throws.
  const double width = given(box, "maxX") ? boxValue(box, "maxX") - minX : boxValue(box, "width");
  const double height = given(box, "maxY") ? boxValue(box, "maxY") - minY : boxValue(box, "height");
  if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(width) || !std::isfinite(height) ||
      width < 0 || height < 0)
    throw MachineError(BAD_BOX);
  return {minX, minY, width, height};
}

// A null value takes the fallback. Zero is accepted only where zeroAllowed is set, as for the
// pierce time, and NaN or infinity always throws.
double positive(const Json& v, double fallback, const std::string& name, bool zeroAllowed) {
  if (v.is_null()) return fallback;
  const double x = numberOf(v);
  if (!std::isfinite(x) || (zeroAllowed ? x < 0 : x <= 0))
    throw MachineError(name + (zeroAllowed ? "不能为负数" : "必须大于零"));
  return x;
}

double distance(sheet::Point a, sheet::Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Feeds are per minute, so the length over the feed times 60 gives seconds: 200 mm at 12000 takes
// 1 s. Only the leg with no next path is marked as returning.
TrialLeg rapid(sheet::Point from, sheet::Point to, std::optional<int> next, double rapidFeed) {
  TrialLeg leg;
  leg.from = from, leg.to = to, leg.nextPathIndex = next, leg.returning = !next;
  leg.length = distance(from, to);
  leg.duration = leg.length / rapidFeed * 60;
  return leg;
}

// The pierce time is added before cutting. For example, 600 mm at a feed of 1200 cuts in 30 s, and
// a 2 s pierce makes the duration 32 s.
TrialLeg cutLeg(const sheet::CutPath& p, int index, double feed, double pierce) {
  TrialLeg leg;
  leg.cut = true, leg.pathIndex = index, leg.segments = p.segments;
  leg.partId = p.partId.is_null() ? Json("第 " + std::to_string(index + 1) + " 刀") : p.partId;
  for (const auto& s : p.segments) leg.length += sheet::segmentLength(s);
  leg.cutDuration = leg.length / feed * 60;
  leg.pierce = pierce;
  leg.duration = leg.cutDuration + pierce;
  return leg;
}

// Only checks joins between consecutive segments. The last segment's end is never compared with
// the first segment's start.
bool hasGap(const sheet::CutPath& p) {
  for (size_t i = 1; i < p.segments.size(); ++i)
    if (distance(p.segments[i - 1].end, p.segments[i].start) > sheet::COINCIDENT_MM) return true;
  return false;
}

// Breaks outrank everything else. A ratio above 0.5 or three or more long travels warns, while a
// ratio above 0.2 or one or two long travels is ok. For example, a ratio of 0.3 with no long
// travels gives ok.
void judge(TrialRun& run) {
  if (!run.breaks.empty()) {
    run.level = "warn", run.verdict = "路径有断点";
  } else if (run.travelRatio > 0.5 || run.longTravels.size() >= 3) {
    run.level = "warn", run.verdict = "空程偏多";
  } else if (run.travelRatio > 0.2 || !run.longTravels.empty()) {
    run.level = "ok", run.verdict = "基本顺畅";
  } else {
    run.level = "good", run.verdict = "顺畅";
  }
}

}  // namespace

TrialRun buildRun(const TrialRequest& r) {
  if (r.paths.empty()) throw MachineError("没有可切割的路径");
  TrialRun run;
  run.feed = positive(r.feed, 1200, "切割速度", false);
  run.rapidFeed = positive(r.rapidFeed, 12000, "空程速度", false);
  run.pierceSeconds = positive(r.pierceSeconds, 0, "每刀穿孔时间", true);
  const Frame f = frameOf(r.stock);
  run.corner = findCorner(r.startCorner.is_null()     ? "bottom-left"
                          : r.startCorner.is_string() ? r.startCorner.get<std::string>()
                                                      : "");
  if (!run.corner) throw MachineError("切割起点无效");
  // The origin is the stock corner that was picked. For example, top-right on a frame at 0,0 sized
  // 500×300 gives 500,300.
  run.origin = {run.corner->right ? f.minX + f.width : f.minX, run.corner->top ? f.minY + f.height : f.minY};

  sheet::Point head = run.origin;
  for (size_t i = 0; i < r.paths.size(); ++i) {
    const sheet::CutPath& p = r.paths[i];
    const int index = static_cast<int>(i);
    if (p.segments.empty()) throw MachineError("第 " + std::to_string(i + 1) + " 条切割路径为空");
    // Breaks are recorded with 1-based path numbers.
    if (hasGap(p)) run.breaks.push_back(index + 1);
    const sheet::Point first = p.segments.front().start;
    // A path that starts where the head already is gets no rapid leg, so chained paths add no
    // zero-length moves.
    if (distance(head, first) > sheet::ROUNDING_MM)
      run.legs.push_back(rapid(head, first, index, run.rapidFeed));
    run.legs.push_back(cutLeg(p, index, run.feed, run.pierceSeconds));
    head = p.segments.back().end;
  }
  if (r.returnToOrigin && distance(head, run.origin) > sheet::ROUNDING_MM)
    run.legs.push_back(rapid(head, run.origin, std::nullopt, run.rapidFeed));

  // A long travel is at least 100 mm, or a quarter of the stock diagonal when that is larger. A
  // 300×400 box has a 500 mm diagonal, so the threshold is 125.
  const double threshold = std::max(LONG_TRAVEL_MIN, LONG_TRAVEL_DIAGONAL * std::hypot(f.width, f.height));
  for (size_t i = 0; i < run.legs.size(); ++i) {
    TrialLeg& leg = run.legs[i];
    // Start and end times are running sums over all legs. longTravels stores leg indexes, not path
    // indexes.
    leg.startTime = run.total;
    run.total += leg.duration;
    leg.endTime = run.total;
    if (leg.cut) {
      run.cutLength += leg.length, run.cutTime += leg.cutDuration, run.pierceTime += leg.pierce;
    } else {
      run.travelLength += leg.length, run.travelTime += leg.duration;
      if (leg.length > threshold) run.longTravels.push_back(static_cast<int>(i));
    }
  }
  run.count = static_cast<int>(r.paths.size());
  run.longThreshold = threshold;
  // The ratio is 0 when nothing is cut, which avoids dividing by zero.
  run.travelRatio = run.cutLength > 0 ? run.travelLength / run.cutLength : 0;
  run.start = r.paths.front().segments.front().start;
  // The first cut start is measured from the origin, positive into the sheet. With the origin at
  // 500,300 top-right and the start at 450,280, this gives 50,20.
  run.startMachine = {run.corner->right ? run.origin.x - run.start.x : run.start.x - run.origin.x,
                      run.corner->top ? run.origin.y - run.start.y : run.start.y - run.origin.y};
  judge(run);
  return run;
}

// Walks the segments, subtracting each length. The ROUNDING_MM slack lets a distance just past a
// segment's end land on it. A negative distance counts as 0, and a distance past the last segment
// returns the final end.
sheet::Point pointOn(const std::vector<sheet::PathSegment>& segments, double distance) {
  if (segments.empty()) return {0, 0};
  double rest = std::max(0.0, distance);
  for (const auto& s : segments) {
    const double length = sheet::segmentLength(s);
    if (rest <= length + sheet::ROUNDING_MM) {
      const double t = length > 0 ? std::clamp(rest / length, 0.0, 1.0) : 0.0;
      return t == 0 ? s.start : t == 1 ? s.end : sheet::along(s, t);
    }
    rest -= length;
  }
  return segments.back().end;
}

LegPosition legAt(const TrialRun& run, double time) {
  if (run.legs.empty()) throw MachineError("试运行没有可播放的路径");
  const double t = std::isnan(time) ? 0 : std::clamp(time, 0.0, run.total);
  size_t i = 0;
  while (i + 1 < run.legs.size() && !(run.legs[i].endTime > t)) ++i;
  const TrialLeg& leg = run.legs[i];
  // At or past the leg's end exactly 1: the running totals carry rounding.
  const bool done = t >= leg.endTime;
  const double progress =
      leg.duration > 0 && !done ? std::clamp((t - leg.startTime) / leg.duration, 0.0, 1.0) : 1.0;
  if (!leg.cut)
    return {i,
            progress,
            std::nullopt,  // exact at both ends
            {(1 - progress) * leg.from.x + progress * leg.to.x,
             (1 - progress) * leg.from.y + progress * leg.to.y}};
  // Cut progress stays at 0 through the pierce. For example, a leg starting at 10 with a 2 s
  // pierce and 30 s of cutting gives (17-10-2)/30 = 1/6 at t = 17.
  const double cutProgress = leg.cutDuration <= 0 ? 0.0
                             : done
                                 ? 1.0
                                 : std::clamp((t - leg.startTime - leg.pierce) / leg.cutDuration, 0.0, 1.0);
  return {i, progress, cutProgress, pointOn(leg.segments, cutProgress * leg.length)};
}

std::string formatSeconds(double seconds) {
  // The value is rounded and then clamped to between 0 and 1e15, so the long long cast cannot
  // overflow. Non-finite input shows as 0.
  const double whole = std::isfinite(seconds) ? std::clamp(jsRound(seconds), 0.0, 1e15) : 0;
  const long long t = static_cast<long long>(whole);
  const long long h = t / 3600, m = t % 3600 / 60, s = t % 60;
  if (h > 0) return std::to_string(h) + " 小时 " + std::to_string(m) + " 分 " + std::to_string(s) + " 秒";
  // Seconds are padded to two digits only in the minutes form. For example, 65 s shows as 1 min 05
  // s, while 3725 s falls in the hours form as 1 h 2 min 5 s.
  if (m > 0) return std::to_string(m) + " 分 " + (s < 10 ? "0" : "") + std::to_string(s) + " 秒";
  return std::to_string(s) + " 秒";
}

}  // namespace sm::machine
