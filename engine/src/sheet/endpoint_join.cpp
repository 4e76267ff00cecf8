// Stage D, endpoint join: repeatedly take the first open path that has, at its
// end (tried first) or start, exactly one meeting end among the other open
// paths of its part and layer, and chain the two. An index of path ends and a
// queue of paths whose neighbourhood changed give the same result as
// rescanning from the first path after every join, without its cubic cost.
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include "path_stitching.hpp"

namespace sm::sheet {
namespace {

// Cells twice the tolerance wide: ends within the tolerance lie in
// neighbouring cells whatever the rounding of the division.
constexpr double CELL = 2 * COINCIDENT_MM;

struct EndRef {
  size_t path;
  bool atEnd;
  unsigned version;
};

struct CellHash {
  size_t operator()(const std::pair<long long, long long>& c) const {
    return std::hash<long long>()(c.first * 1000003LL) ^ std::hash<long long>()(c.second);
  }
};

class EndIndex {
 public:
  explicit EndIndex(std::vector<WorkPath>& paths)
      : paths_(paths), alive_(paths.size(), true), version_(paths.size(), 0) {
    for (size_t i = 0; i < paths.size(); ++i) insert(i);
  }

  bool open(size_t i) const {
    const auto& s = paths_[i].path.segments;
    return alive_[i] && !s.empty() && !near(s.back().end, s.front().start);
  }
  bool alive(size_t i) const { return alive_[i]; }

  Point end(size_t i, bool atEnd) const {
    const auto& s = paths_[i].path.segments;
    return atEnd ? s.back().end : s.front().start;
  }

  // Ends of other open paths of the same part and layer meeting p.
  std::vector<EndRef> matches(size_t self, Point p) const {
    std::vector<EndRef> out;
    visit(p, [&](const EndRef& r) {
      if (r.path == self || !open(r.path)) return;
      const WorkPath& a = paths_[self];
      const WorkPath& b = paths_[r.path];
      if (a.part == b.part && a.path.layer == b.path.layer && near(end(r.path, r.atEnd), p)) out.push_back(r);
    });
    return out;
  }

  // Every live path with an end meeting p, whatever its part or layer.
  void neighbours(Point p, std::set<size_t>& into) const {
    visit(p, [&](const EndRef& r) {
      if (near(end(r.path, r.atEnd), p)) into.insert(r.path);
    });
  }

  void changed(size_t i) {
    ++version_[i];
    insert(i);
  }
  void remove(size_t i) { alive_[i] = false; }

 private:
  static std::pair<long long, long long> cell(Point p) {
    return {static_cast<long long>(std::floor(p.x / CELL)), static_cast<long long>(std::floor(p.y / CELL))};
  }

  void insert(size_t i) {
    if (paths_[i].path.segments.empty()) return;
    for (bool atEnd : {false, true}) cells_[cell(end(i, atEnd))].push_back({i, atEnd, version_[i]});
  }

  template <class F>
  void visit(Point p, F f) const {
    const auto c = cell(p);
    for (long long dx = -1; dx <= 1; ++dx)
      for (long long dy = -1; dy <= 1; ++dy) {
        auto it = cells_.find({c.first + dx, c.second + dy});
        if (it == cells_.end()) continue;
        for (const EndRef& r : it->second)
          if (alive_[r.path] && r.version == version_[r.path]) f(r);
      }
  }

  std::vector<WorkPath>& paths_;
  std::vector<bool> alive_;
  std::vector<unsigned> version_;
  std::unordered_map<std::pair<long long, long long>, std::vector<EndRef>, CellHash> cells_;
};

}  // namespace

void joinEndpoints(std::vector<WorkPath>& paths) {
  EndIndex index(paths);
  // Paths whose joinability is unknown; all others are known not to join.
  std::set<size_t> pending;
  for (size_t i = 0; i < paths.size(); ++i) pending.insert(i);
  while (!pending.empty()) {
    const size_t k = *pending.begin();
    pending.erase(pending.begin());
    if (!index.open(k)) continue;
    bool atEnd = true;
    const Point tail = index.end(k, true);
    std::vector<EndRef> m = index.matches(k, tail);
    if (m.size() != 1) {
      atEnd = false;
      m = index.matches(k, index.end(k, false));
      if (m.size() != 1) continue;
    }
    const Point joined = index.end(k, atEnd);
    const EndRef other = m[0];
    const Point met = index.end(other.path, other.atEnd);
    auto& mine = paths[k].path.segments;
    const auto& theirs = paths[other.path].path.segments;
    if (atEnd) {
      // Their meeting end must become their start.
      const auto add = other.atEnd ? reversedSegments(theirs) : theirs;
      mine.insert(mine.end(), add.begin(), add.end());
    } else {
      const auto add = other.atEnd ? theirs : reversedSegments(theirs);
      mine.insert(mine.begin(), add.begin(), add.end());
    }
    index.remove(other.path);
    index.changed(k);
    std::set<size_t> touched{k};
    for (Point p : {joined, met, index.end(k, false), index.end(k, true)}) index.neighbours(p, touched);
    pending.insert(touched.begin(), touched.end());
  }
  size_t out = 0;
  for (size_t i = 0; i < paths.size(); ++i)
    if (index.alive(i) && out++ != i) paths[out - 1] = std::move(paths[i]);
  paths.resize(out);
}

std::vector<CutPath> joinOpenPaths(std::vector<CutPath> paths) {
  std::vector<WorkPath> work;
  std::map<std::string, int> parts;
  for (auto& p : paths) {
    const int n = parts.emplace(p.partId.dump(), static_cast<int>(parts.size())).first->second;
    work.push_back({std::move(p), n});
  }
  joinEndpoints(work);
  std::vector<CutPath> out;
  for (auto& w : work) out.push_back(std::move(w.path));
  return out;
}

}  // namespace sm::sheet
