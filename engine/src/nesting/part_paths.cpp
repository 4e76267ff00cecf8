// One part's paths: each entity chained on its own, then open pieces of one
// layer joined end to end where exactly one other end meets them. A junction
// of three or more ends is never joined and no gap is bridged.
#include "sheetmetal/nesting/part_paths.hpp"

#include <algorithm>
#include <cmath>

namespace sm::nesting {
namespace {

constexpr double JOIN_TOL = 1e-6;  // mm

bool meets(const sheet::Point& a, const sheet::Point& b) {
  return std::hypot(a.x - b.x, a.y - b.y) <= JOIN_TOL;
}

void reversePath(PartPath& p) {
  std::reverse(p.segments.begin(), p.segments.end());
  for (auto& s : p.segments) {
    std::swap(s.start, s.end);
    s.clockwise = !s.clockwise;
  }
}

std::vector<PartPath> entityPaths(const std::vector<sheet::SheetEntity>& entities) {
  std::vector<PartPath> paths;
  for (const auto& e : entities) {
    bool fresh = true;
    for (const auto& s : sheet::segments(e)) {
      if (fresh || !meets(paths.back().segments.back().end, s.start)) paths.push_back({e.layer, {}, false});
      paths.back().segments.push_back(s);
      fresh = false;
    }
  }
  return paths;
}

bool isOpen(const PartPath& p) { return !meets(p.segments.back().end, p.segments.front().start); }

// Index of the only other open path of the layer with an end at `at`, or -1.
int onlyMatch(const std::vector<PartPath>& paths, size_t self, const sheet::Point& at) {
  int found = -1, count = 0;
  for (size_t j = 0; j < paths.size(); ++j) {
    if (j == self || paths[j].layer != paths[self].layer || !isOpen(paths[j])) continue;
    const int ends = meets(paths[j].segments.front().start, at) + meets(paths[j].segments.back().end, at);
    if (ends) found = static_cast<int>(j);
    count += ends;
  }
  return count == 1 ? found : -1;
}

bool joinOnce(std::vector<PartPath>& paths) {
  for (size_t i = 0; i < paths.size(); ++i) {
    if (!isOpen(paths[i])) continue;
    const sheet::Point end = paths[i].segments.back().end;
    if (int j = onlyMatch(paths, i, end); j >= 0) {
      PartPath other = paths[j];
      if (!meets(other.segments.front().start, end)) reversePath(other);
      paths[i].segments.insert(paths[i].segments.end(), other.segments.begin(), other.segments.end());
      paths.erase(paths.begin() + j);
      return true;
    }
    const sheet::Point start = paths[i].segments.front().start;
    if (int j = onlyMatch(paths, i, start); j >= 0) {
      PartPath other = paths[j];
      if (!meets(other.segments.back().end, start)) reversePath(other);
      paths[i].segments.insert(paths[i].segments.begin(), other.segments.begin(), other.segments.end());
      paths.erase(paths.begin() + j);
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<PartPath> partPaths(const std::vector<sheet::SheetEntity>& entities) {
  std::vector<PartPath> paths = entityPaths(entities);
  while (joinOnce(paths)) {
  }
  for (auto& p : paths) p.closed = !isOpen(p);
  return paths;
}

}  // namespace sm::nesting
