// The stop and the progress reports the lanes of one request share, and
// each lane's view of them.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "sheetmetal/nesting/auto_nest.hpp"

namespace sm::nesting::placer {

// What the lanes of one request share: the stop, and which of them tells
// the caller how far it has come: the lowest still running, so reports (and
// with them the caller's chance to stop) go on until the last lane ends,
// also where the lanes run one after another.
class LaneSignals {
 public:
  explicit LaneSignals(size_t lanes) : finished_(lanes, false) {}
  std::atomic<bool> stop{false};
  bool reports(size_t lane) const { return lane == reporting_; }
  void finished(size_t lane) {
    const std::lock_guard<std::mutex> lock(mutex);
    finished_[lane] = true;
    size_t next = reporting_;
    while (next < finished_.size() && finished_[next]) ++next;
    reporting_ = next;
  }
  std::mutex mutex;  // held while the caller is told

 private:
  std::atomic<size_t> reporting_{0};
  std::vector<bool> finished_;
};

// Progress reports and the stop request of one lane, shared by its passes
// running side by side.
class Control {
 public:
  Control(const NestOptions& o, int total, int passes, LaneSignals& lanes, size_t lane)
      : progress_(o.progress), total_(total), passes_(passes), lanes_(lanes), lane_(lane) {}
  // Tells the caller; false once it asked to stop.
  bool placed(int count, int pass) {
    if (lanes_.stop) return false;
    if (!progress_ || !lanes_.reports(lane_)) return true;
    const std::lock_guard<std::mutex> lock(lanes_.mutex);
    if (!lanes_.stop && !progress_({count, total_, pass + 1, passes_})) lanes_.stop = true;
    return !lanes_.stop;
  }
  bool stopped() const { return lanes_.stop; }

 private:
  const std::function<bool(const NestProgress&)>& progress_;
  int total_, passes_;
  LaneSignals& lanes_;
  size_t lane_;  // position among the lanes run
};

}  // namespace sm::nesting::placer
