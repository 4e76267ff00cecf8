#include "sheetmetal/nesting/squeeze.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "sheetmetal/nesting/fixed_sequence.hpp"

namespace sm::nesting {

using geometry::GridBox;
using geometry::GridPaths;
using geometry::GridPoint;

namespace {

// The winding number of the outlines about p, or nothing where p lies on an edge.
std::optional<int> windingAbout(const GridPaths& polys, const GridPoint& p) {
  int winding = 0;
  for (const auto& path : polys) {
    const size_t n = path.size();
    for (size_t k = 0; k < n; ++k) {
      const GridPoint& a = path[k];
      const GridPoint& b = path[(k + 1) % n];
      // Only edges that span p's height or hold it can count.
      if ((a.Y > p.Y && b.Y > p.Y) || (a.Y < p.Y && b.Y < p.Y)) continue;
      const int64_t cross = (b.X - a.X) * (p.Y - a.Y) - (p.X - a.X) * (b.Y - a.Y);
      if (cross == 0 && std::min(a.X, b.X) <= p.X && p.X <= std::max(a.X, b.X)) return std::nullopt;
      if (a.Y <= p.Y) {
        if (b.Y > p.Y && cross > 0) ++winding;
      } else if (b.Y <= p.Y && cross < 0) {
        --winding;
      }
    }
  }
  return winding;
}

}  // namespace

// Points outside are by far the most asked, so the distances are worked out
// only for a point found inside.
double penetrationDepth(const GridPaths& polys, const GridPoint& p) {
  const std::optional<int> winding = windingAbout(polys, p);
  if (!winding || *winding == 0) return 0;
  double nearest = std::numeric_limits<double>::infinity();
  for (const auto& path : polys) {
    const size_t n = path.size();
    for (size_t k = 0; k < n; ++k) {
      const GridPoint& a = path[k];
      const GridPoint& b = path[(k + 1) % n];
      const double dx = static_cast<double>(b.X - a.X), dy = static_cast<double>(b.Y - a.Y);
      const double px = static_cast<double>(p.X - a.X), py = static_cast<double>(p.Y - a.Y);
      const double length2 = dx * dx + dy * dy;
      const double t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0.0;
      const double ex = px - t * dx, ey = py - t * dy;
      nearest = std::min(nearest, ex * ex + ey * ey);
    }
  }
  return std::sqrt(nearest);
}

namespace {

// How far below the last overlap-free length the next is tried, as shares of
// it: the first, the most after a run of successes, and the least before the
// search starts again from the first with other samples.
constexpr double SHRINK_FIRST = 0.01;
constexpr double SHRINK_MOST = 0.02;
constexpr double SHRINK_LEAST = 0.001;
constexpr double SHRINK_GROWTH = 1.5;  // after a success
constexpr int SAMPLES = 8;            // places drawn over the strip per pose of a moving part
constexpr int SWEEPS = 120;            // rounds of moves at one length before it counts as too short
// Parts whose no-fit polygon with the moving one, grown by this share of its
// size on every side, holds the moving part's place lend their corners as
// places to try: the neighbours and theirs, not the whole strip.
constexpr double CONTACT_REACH = 0.5;
constexpr ClipperLib::cInt FINEST_STEP = 500;  // grid units: 0.05 mm
// Work, as shares of an outline vertex through a union: a pair's boxes
// compared, and a vertex of a no-fit polygon read. Fitted so that the
// WebAssembly build squeezes the strip-packing instances at 1,550 to 2,050
// units a millisecond (natively 2,000 to 3,200), as the passes run.
constexpr double WORK_PER_PAIR = 0.0085;
constexpr double WORK_PER_VERTEX = 0.035;

double vertexCount(const GridPaths& polys) {
  double n = 0;
  for (const auto& p : polys) n += static_cast<double>(p.size());
  return n;
}

bool strictlyInside(const GridPoint& d, const GridBox& b) {
  return d.X > b.minX && d.X < b.maxX && d.Y > b.minY && d.Y < b.maxY;
}

// The box grown by a share of its size on every side.
GridBox grown(const GridBox& b, double share) {
  const auto x = static_cast<ClipperLib::cInt>(share * static_cast<double>(b.maxX - b.minX));
  const auto y = static_cast<ClipperLib::cInt>(share * static_cast<double>(b.maxY - b.minY));
  return {b.minX - x, b.minY - y, b.maxX + x, b.maxY + y};
}

GridPoint clamped(GridPoint p, const GridBox& b) {
  return {std::clamp(p.X, b.minX, b.maxX), std::clamp(p.Y, b.minY, b.maxY)};
}

class Squeezer {
 public:
  Squeezer(const std::vector<std::vector<SqueezePose>>& poses, size_t kinds, SqueezeShapes& shapes,
           double budget)
      : poses_(poses),
        kinds_(kinds),
        shapes_(shapes),
        budget_(budget),
        n_(poses.size()),
        noFits_(kinds * kinds, nullptr),
        weights_(n_ * n_, 1.0) {}

  double work() const { return work_; }
  void charge(double work) { work_ += work; }
  bool spent() const { return work_ > budget_; }

  ClipperLib::cInt lengthOf(const std::vector<SqueezePlace>& places) const {
    ClipperLib::cInt top = std::numeric_limits<ClipperLib::cInt>::min();
    for (size_t i = 0; i < places.size(); ++i) top = std::max(top, places[i].at.Y + poseOf(i, places[i]).top);
    return top;
  }

  // The parts of `from` at `limit` or below, with no overlap: false when
  // they were not found within the sweeps, the budget or before a stop.
  // The weights carry over from one length to the next: pairs hard to part
  // at one length are mostly the ones at the next.
  bool resolve(const std::vector<SqueezePlace>& from, ClipperLib::cInt limit) {
    places_ = from;
    limit_ = limit;
    if (!pullInside()) return false;
    for (int sweep = 0; sweep < SWEEPS; ++sweep) {
      if (spent() || shapes_.stopped()) return false;
      std::vector<size_t> order = overlapping();
      if (order.empty()) return true;
      for (size_t k = order.size(); k-- > 1;) std::swap(order[k], order[seq_.below(k + 1)]);
      for (size_t i : order)
        if (costAt(i, places_[i].pose, places_[i].at, 0) > 0) move(i);
      penalise();
    }
    return overlapping().empty();
  }

  const std::vector<SqueezePlace>& places() const { return places_; }

 private:
  const SqueezePose& poseOf(size_t i, const SqueezePlace& p) const { return poses_[i][p.pose]; }

  // Where the corner of part i at pose k may go below the current length.
  std::optional<GridBox> bandOf(size_t i, size_t k) const {
    const SqueezePose& pose = poses_[i][k];
    GridBox b = pose.corners;
    b.maxY = std::min(b.maxY, limit_ - pose.top);
    if (b.minX > b.maxX || b.minY > b.maxY) return std::nullopt;
    return b;
  }

  // Parts reaching past the length come down to it, at the pose they had
  // where it still fits, else the first that does.
  bool pullInside() {
    for (size_t i = 0; i < n_; ++i) {
      SqueezePlace& p = places_[i];
      if (p.at.Y + poseOf(i, p).top <= limit_) continue;
      std::optional<GridBox> band = bandOf(i, p.pose);
      for (size_t k = 0; !band && k < poses_[i].size(); ++k)
        if ((band = bandOf(i, k))) p.pose = k;
      if (!band) return false;
      p.at = clamped(p.at, *band);
    }
    return true;
  }

  const NoFitArea& noFit(size_t fixedKind, size_t movingKind) {
    const NoFitArea*& known = noFits_[fixedKind * kinds_ + movingKind];
    if (!known) known = &shapes_.noFit(fixedKind, movingKind);
    return *known;
  }

  // Part i at pose k with its corner at p, and part j where it lies, as
  // their no-fit polygon reads them: the lower index is always the fixed
  // part, so a pair measures alike from either side.
  struct PairView {
    const NoFitArea& area;
    GridPoint offset;  // of the moving part's corner from the fixed one's
    bool otherFixed;
  };
  PairView pairOf(size_t i, size_t k, const GridPoint& p, size_t j) {
    const SqueezePlace& other = places_[j];
    const size_t ownKind = poses_[i][k].kind, otherKind = poseOf(j, other).kind;
    work_ += WORK_PER_PAIR;
    if (j < i) return {noFit(otherKind, ownKind), {p.X - other.at.X, p.Y - other.at.Y}, true};
    return {noFit(ownKind, otherKind), {other.at.X - p.X, other.at.Y - p.Y}, false};
  }

  // The overlap of part i at pose k with its corner at p and part j where it lies.
  double depth(size_t i, size_t k, const GridPoint& p, size_t j) {
    const PairView pair = pairOf(i, k, p, j);
    if (!strictlyInside(pair.offset, pair.area.box)) return 0;
    work_ += WORK_PER_VERTEX * vertexCount(pair.area.polys);
    return penetrationDepth(pair.area.polys, pair.offset);
  }

  double weight(size_t i, size_t j) const { return weights_[std::min(i, j) * n_ + std::max(i, j)]; }

  // The weighted overlap of part i at pose k and p with the others; the sum
  // so far once it reaches `bound` (none when 0).
  double costAt(size_t i, size_t k, const GridPoint& p, double bound) {
    double sum = 0;
    for (size_t j = 0; j < n_; ++j) {
      if (j == i) continue;
      const double d = depth(i, k, p, j);
      if (d > 0) sum += weight(i, j) * d;
      if (bound > 0 && sum >= bound) break;
    }
    return sum;
  }

  std::vector<size_t> overlapping() {
    std::vector<bool> over(n_, false);
    for (size_t i = 0; i < n_; ++i)
      for (size_t j = i + 1; j < n_; ++j)
        if (depth(j, places_[j].pose, places_[j].at, i) > 0) over[i] = over[j] = true;
    std::vector<size_t> out;
    for (size_t i = 0; i < n_; ++i)
      if (over[i]) out.push_back(i);
    return out;
  }

  // Pairs still overlapping weigh more, the deepest most, so the next moves
  // part them before others.
  void penalise() {
    std::vector<std::pair<size_t, double>> deep;
    double deepest = 0;
    for (size_t i = 0; i < n_; ++i)
      for (size_t j = i + 1; j < n_; ++j) {
        const double d = depth(j, places_[j].pose, places_[j].at, i);
        if (d <= 0) continue;
        deep.push_back({i * n_ + j, d});
        deepest = std::max(deepest, d);
      }
    for (const auto& [pair, d] : deep) weights_[pair] += d / deepest;
  }

  struct Tried {
    double cost;
    GridPoint at;
  };

  // Local steps from `t` while they lower its cost, halving down to the finest.
  Tried refined(size_t i, size_t k, Tried t, const GridBox& band, ClipperLib::cInt first) {
    for (ClipperLib::cInt step = first; step >= FINEST_STEP && t.cost > 0;) {
      bool better = false;
      for (const GridPoint dir : {GridPoint{0, -1}, GridPoint{-1, 0}, GridPoint{1, 0}, GridPoint{0, 1}}) {
        const GridPoint q = clamped({t.at.X + dir.X * step, t.at.Y + dir.Y * step}, band);
        if (q == t.at) continue;
        const double c = costAt(i, k, q, t.cost);
        if (c < t.cost) {
          t = {c, q};
          better = true;
          break;
        }
      }
      if (!better) step /= 2;
    }
    return t;
  }

  // Places where part i at pose k touches another part, inside the band:
  // the corners of their no-fit polygons. Each clears one overlap exactly,
  // and the weights choose among them.
  std::vector<GridPoint> contactPlaces(size_t i, size_t k, const GridPoint& near, const GridBox& band) {
    std::vector<GridPoint> out;
    for (size_t j = 0; j < n_; ++j) {
      if (j == i) continue;
      const PairView pair = pairOf(i, k, near, j);
      if (!strictlyInside(pair.offset, grown(pair.area.box, CONTACT_REACH))) continue;
      work_ += WORK_PER_VERTEX * vertexCount(pair.area.polys);
      const GridPoint& at = places_[j].at;
      for (const auto& path : pair.area.polys)
        for (const GridPoint& v : path) {
          const GridPoint p = pair.otherFixed ? GridPoint{at.X + v.X, at.Y + v.Y} : GridPoint{at.X - v.X, at.Y - v.Y};
          if (p.X >= band.minX && p.X <= band.maxX && p.Y >= band.minY && p.Y <= band.maxY) out.push_back(p);
        }
    }
    return out;
  }

  // Part i to the place and pose where it overlaps the others least by
  // weight: every place where it touches another part, a few drawn over
  // the strip, and its own; the best at each pose refined by local steps.
  void move(size_t i) {
    SqueezePlace& own = places_[i];
    size_t bestPose = own.pose;
    Tried best{costAt(i, own.pose, own.at, 0), own.at};
    for (size_t k = 0; k < poses_[i].size() && best.cost > 0; ++k) {
      const std::optional<GridBox> band = bandOf(i, k);
      if (!band) continue;
      std::vector<GridPoint> places = contactPlaces(i, k, own.at, *band);
      for (int s = 0; s < SAMPLES; ++s)
        places.push_back({band->minX + static_cast<ClipperLib::cInt>(
                                           seq_.below(static_cast<size_t>(band->maxX - band->minX) + 1)),
                          band->minY + static_cast<ClipperLib::cInt>(
                                           seq_.below(static_cast<size_t>(band->maxY - band->minY) + 1))});
      Tried here{std::numeric_limits<double>::infinity(), {}};
      if (k == own.pose) here = best;
      for (const GridPoint& p : places) {
        const double c = costAt(i, k, p, std::min(here.cost, best.cost));
        if (c < here.cost) here = {c, p};
        if (c == 0) break;
      }
      if (!(here.cost < std::numeric_limits<double>::infinity())) continue;
      const Tried t = refined(i, k, here, *band, std::max<ClipperLib::cInt>(FINEST_STEP, poses_[i][k].top / 8));
      if (t.cost < best.cost) {
        best = t;
        bestPose = k;
      }
    }
    own = {bestPose, best.at};
  }

  const std::vector<std::vector<SqueezePose>>& poses_;
  size_t kinds_;
  SqueezeShapes& shapes_;
  double budget_;
  size_t n_;
  std::vector<const NoFitArea*> noFits_;  // by fixed and moving kind
  std::vector<double> weights_;            // by pair, the lower index first
  std::vector<SqueezePlace> places_;
  ClipperLib::cInt limit_ = 0;
  double work_ = 0;
  FixedSequence seq_{0x5EED5EED5EEDULL};
};

}  // namespace

double squeeze(const std::vector<std::vector<SqueezePose>>& poses, size_t kinds,
               const std::vector<SqueezePlace>& start, SqueezeShapes& shapes, double budget) {
  if (poses.size() < 2 || poses.size() != start.size()) return 0;
  Squeezer s(poses, kinds, shapes, budget);
  std::vector<SqueezePlace> kept = start;
  ClipperLib::cInt length = s.lengthOf(kept);
  double shrink = SHRINK_FIRST;
  while (!s.spent() && !shapes.stopped()) {
    const double before = s.work();
    const auto cut = static_cast<ClipperLib::cInt>(std::floor(static_cast<double>(length) * shrink));
    if (s.resolve(kept, length - std::max<ClipperLib::cInt>(cut, 1))) {
      kept = s.places();
      length = s.lengthOf(kept);
      s.charge(shapes.offer(kept));
      shrink = std::min(SHRINK_MOST, shrink * SHRINK_GROWTH);
    } else {
      shrink /= 2;
      if (shrink < SHRINK_LEAST) shrink = SHRINK_FIRST;
    }
    // No part could even come down to that length: none ever will.
    if (s.work() == before) break;
  }
  return s.work();
}

}  // namespace sm::nesting
