// The trial run: a kinematic estimate of cutting a sheet from its machine
// paths (rapid travel, pierce dwell, cut), and where the head is at a time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sheetmetal/machine/corners.hpp"
#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::machine {

struct TrialLeg {
  bool cut = false;
  double startTime = 0, endTime = 0;
  double length = 0, duration = 0;
  // rapid
  std::optional<int> nextPathIndex;  // none on the return to the origin
  bool returning = false;
  sheet::Point from, to;
  // cut
  int pathIndex = 0;
  Json partId;
  std::vector<sheet::PathSegment> segments;
  double cutDuration = 0, pierce = 0;
};

struct TrialRun {
  std::vector<TrialLeg> legs;
  double total = 0, cutLength = 0, travelLength = 0, cutTime = 0, travelTime = 0, pierceTime = 0;
  int count = 0;
  std::vector<int> breaks;       // 1-based numbers of paths with a gap
  std::vector<int> longTravels;  // indexes into legs
  double longThreshold = 0, travelRatio = 0;
  std::string level, verdict;
  const Corner* corner = nullptr;
  sheet::Point origin, start, startMachine;
  double feed = 0, rapidFeed = 0, pierceSeconds = 0;
};

struct TrialRequest {
  std::vector<sheet::CutPath> paths;
  Json stock;                           // {minX, minY, maxX, maxY} or {width, height}
  Json startCorner;                     // null: bottom-left
  Json feed, rapidFeed, pierceSeconds;  // null: 1200, 12000, 0
  bool returnToOrigin = false;
};

TrialRun buildRun(const TrialRequest& request);

struct LegPosition {
  size_t index;
  double progress;
  std::optional<double> cutProgress;  // cut legs only
  sheet::Point at;
};
LegPosition legAt(const TrialRun& run, double time);

sheet::Point pointOn(const std::vector<sheet::PathSegment>& segments, double distance);

std::string formatSeconds(double seconds);

}  // namespace sm::machine
