#include "sheetmetal/nesting/squeeze.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "sheetmetal/nesting/fixed_sequence.hpp"

namespace sm::nesting {

using geometry::GridBox;
using geometry::GridPaths;
using geometry::GridPoint;

namespace {

// How far below the last overlap-free length the next is tried, as shares of
// it: the first, the most after a run of successes, and the least before the
// search starts again from the first with other samples.
constexpr double SHRINK_FIRST = 0.01;
constexpr double SHRINK_MOST = 0.02;
constexpr double SHRINK_LEAST = 0.001;
constexpr double SHRINK_GROWTH = 1.5;  // after a success
constexpr int SAMPLES = 8;             // places drawn over the strip per pose of a moving part
// Rounds of moves at one length before it counts as too short: with moves
// this cheap, 80 gave up soon enough to try more lengths (seven-width means:
// 60 0.9103, 70 0.9108, 80 0.9112, 90 0.9104, 120 0.9104, 200 0.9111).
constexpr int SWEEPS = 80;
// Parts whose no-fit polygon with the moving one, grown by this share of its
// size on every side, holds the moving part's place lend their corners as
// places to try: the neighbours and theirs, not the whole strip.
constexpr double CONTACT_REACH = 0.5;
constexpr ClipperLib::cInt GRID_COLUMNS = 8;
constexpr ClipperLib::cInt GRID_MOST_ROWS = 64;
constexpr ClipperLib::cInt FINEST_STEP = 500;  // grid units: 0.05 mm
// Work, as shares of an outline vertex through a union: a pair's boxes
// compared, a no-fit polygon's cell looked up, and an edge of it read.
// Fitted so that the squeeze runs the strip-packing instances at about the
// units a millisecond the passes do: in WebAssembly, side by side in the
// same runs on a loaded machine, the squeeze 1,330 to 2,460 and the passes
// 1,400 to 2,890 (means 1,840 both); natively the squeeze 2,090 to 3,100.
constexpr double WORK_PER_PAIR = 0.006;
constexpr double WORK_PER_VERTEX = 0.026;
constexpr double WORK_PER_LOOKUP = 0.026;
// A vertex of a no-fit polygon asked of the placer and indexed, against one
// read: 0.16 to 0.56 us in WebAssembly on the jakobs instances, which ask
// for thousands of them, some not yet worked out.
constexpr double INDEX_VERTEX_SHARE = 16;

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
           double budget, const std::vector<bool>& held, uint64_t seed)
      : poses_(poses),
        kinds_(kinds),
        shapes_(shapes),
        budget_(budget),
        n_(poses.size()),
        held_(held.empty() ? std::vector<bool>(n_, false) : held),
        noFits_(kinds * kinds),
        weights_(n_ * n_, 1.0),
        seq_{seed} {}

  double work() const { return work_; }
  void charge(double work) { work_ += work; }
  bool spent() const { return work_ > budget_; }

  ClipperLib::cInt lengthOf(const std::vector<SqueezePlace>& places) const {
    ClipperLib::cInt top = std::numeric_limits<ClipperLib::cInt>::min();
    for (size_t i = 0; i < places.size(); ++i) top = std::max(top, places[i].at.Y + poseOf(i, places[i]).top);
    return top;
  }

  // The lowest corner of a part that moves, where some are held: lengths
  // are cut by shares of the height above it.
  ClipperLib::cInt floorOfMoving(const std::vector<SqueezePlace>& places) const {
    if (std::find(held_.begin(), held_.end(), true) == held_.end()) return 0;
    ClipperLib::cInt lowest = std::numeric_limits<ClipperLib::cInt>::max();
    for (size_t i = 0; i < n_; ++i)
      if (!held_[i]) lowest = std::min(lowest, places[i].at.Y);
    return lowest;
  }

  // The parts of `from` at `limit` or below, with no overlap: false when
  // they were not found within the sweeps, the budget or before a stop.
  // The weights carry over from one length to the next: pairs hard to part
  // at one length are mostly the ones at the next.
  bool resolve(const std::vector<SqueezePlace>& from, ClipperLib::cInt limit) {
    places_ = from;
    limit_ = limit;
    if (!pullInside()) return false;
    std::vector<size_t> order = overlapping();
    for (int sweep = 0; sweep < SWEEPS; ++sweep) {
      if (spent() || shapes_.stopped()) return false;
      if (order.empty()) return true;
      for (size_t k = order.size(); k-- > 1;) std::swap(order[k], order[seq_.below(k + 1)]);
      for (size_t i : order)
        if (costAt(i, places_[i].pose, places_[i].at, 0) > 0) move(i);
      order = penalise();
    }
    return order.empty();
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
      if (held_[i]) return false;
      std::optional<GridBox> band = bandOf(i, p.pose);
      for (size_t k = 0; !band && k < poses_[i].size(); ++k)
        if ((band = bandOf(i, k))) p.pose = k;
      if (!band) return false;
      p.at = clamped(p.at, *band);
    }
    return true;
  }

  struct KnownNoFit {
    NoFitArea area;
    DepthIndex index;
  };

  KnownNoFit& noFit(size_t fixedKind, size_t movingKind) {
    std::unique_ptr<KnownNoFit>& known = noFits_[fixedKind * kinds_ + movingKind];
    if (!known) {
      NoFitArea area = shapes_.noFit(fixedKind, movingKind);
      work_ += WORK_PER_VERTEX * INDEX_VERTEX_SHARE * vertexCount(area.polys);
      DepthIndex index(area.polys);
      known = std::make_unique<KnownNoFit>(KnownNoFit{std::move(area), std::move(index)});
    }
    return *known;
  }

  // Part i at pose k with its corner at p, and part j where it lies, as
  // their no-fit polygon reads them: the lower index is always the fixed
  // part, so a pair measures alike from either side.
  struct PairView {
    KnownNoFit& known;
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
    if (!strictlyInside(pair.offset, pair.known.area.box)) return 0;
    size_t edgesRead = 0;
    const double d = pair.known.index.depth(pair.offset, edgesRead);
    work_ += WORK_PER_LOOKUP + WORK_PER_VERTEX * static_cast<double>(edgesRead);
    return d;
  }

  double weight(size_t i, size_t j) const { return weights_[std::min(i, j) * n_ + std::max(i, j)]; }

  // The weighted overlap of part i at pose k and p with the others; the sum
  // so far once it reaches `bound` (none when 0).
  double costAt(size_t i, size_t k, const GridPoint& p, double bound) {
    double sum = 0;
    if (const NeighbourGrid::Cell cell = near_.partsAbout(i, k, p); cell.first) {
      for (const size_t* j = cell.first; j != cell.last; ++j) {
        const double d = depthNear(near_.neighbour(*j), p);
        if (d > 0) sum += near_.neighbour(*j).weight * d;
        if (bound > 0 && sum >= bound) break;
      }
      return sum;
    }
    for (size_t j = 0; j < n_; ++j) {
      if (j == i) continue;
      const double d = depth(i, k, p, j);
      if (d > 0) sum += weight(i, j) * d;
      if (bound > 0 && sum >= bound) break;
    }
    return sum;
  }

  // Another part as the moving one at the pose of a move meets it, read
  // once a move instead of once a place.
  struct Neighbour {
    GridBox box;  // where the moving part's corner overlaps it
    GridPoint at;
    bool otherFixed = false;
    KnownNoFit* noFit = nullptr;
    double weight = 0;
  };

  // As depth(), for a neighbour read ahead.
  double depthNear(const Neighbour& n, const GridPoint& p) {
    work_ += WORK_PER_PAIR;
    if (!strictlyInside(p, n.box)) return 0;
    const GridPoint offset =
        n.otherFixed ? GridPoint{p.X - n.at.X, p.Y - n.at.Y} : GridPoint{n.at.X - p.X, n.at.Y - p.Y};
    size_t edgesRead = 0;
    const double d = n.noFit->index.depth(offset, edgesRead);
    work_ += WORK_PER_LOOKUP + WORK_PER_VERTEX * static_cast<double>(edgesRead);
    return d;
  }

  // Where on the band the moving part's corner overlaps each other part at
  // most: the box of their no-fit polygon, filed by cells, so a place is
  // weighed against the few parts whose boxes hold it. The parts of a cell
  // keep their order, so sums come out as when weighing against them all.
  class NeighbourGrid {
   public:
    // The parts filed in one cell, first to last.
    struct Cell {
      const size_t* first = nullptr;
      const size_t* last = nullptr;
    };

    void clear() { part_ = SIZE_MAX; }

    void fill(size_t i, size_t k, const GridBox& band, std::vector<Neighbour>& neighbours) {
      part_ = i;
      pose_ = k;
      band_ = band;
      neighbours_.swap(neighbours);
      const ClipperLib::cInt w = band.maxX - band.minX + 1, h = band.maxY - band.minY + 1;
      const ClipperLib::cInt side =
          std::max((w + GRID_COLUMNS - 1) / GRID_COLUMNS, (h + GRID_MOST_ROWS - 1) / GRID_MOST_ROWS);
      shift_ = 0;
      while (shift_ < 62 && (ClipperLib::cInt{1} << shift_) < side) ++shift_;
      columns_ = static_cast<size_t>((w - 1) >> shift_) + 1;
      rows_ = static_cast<size_t>((h - 1) >> shift_) + 1;
      starts_.assign(columns_ * rows_ + 1, 0);
      forEachFiling([&](size_t cell, size_t) { ++starts_[cell + 1]; });
      for (size_t c = 1; c < starts_.size(); ++c) starts_[c] += starts_[c - 1];
      ids_.resize(starts_.back());
      filled_.assign(starts_.begin(), starts_.end() - 1);
      forEachFiling([&](size_t cell, size_t j) { ids_[filled_[cell]++] = j; });
    }

    // The parts to weigh part i at pose k against at p; none where p lies
    // off the grid, and all must be weighed.
    Cell partsAbout(size_t i, size_t k, const GridPoint& p) const {
      if (i != part_ || k != pose_ || p.X < band_.minX || p.X > band_.maxX || p.Y < band_.minY ||
          p.Y > band_.maxY)
        return {};
      const size_t c = rowOf(p.Y) * columns_ + columnOf(p.X);
      return {ids_.data() + starts_[c], ids_.data() + starts_[c + 1]};
    }

    const Neighbour& neighbour(size_t j) const { return neighbours_[j]; }

   private:
    // Calls f(cell, j) for each cell each other part's box meets, by part.
    template <typename F>
    void forEachFiling(F&& f) const {
      for (size_t j = 0; j < neighbours_.size(); ++j) {
        const GridBox& b = neighbours_[j].box;
        if (j == part_ || b.maxX < band_.minX || b.minX > band_.maxX || b.maxY < band_.minY ||
            b.minY > band_.maxY)
          continue;
        const size_t c0 = columnOf(b.minX), c1 = columnOf(b.maxX), r0 = rowOf(b.minY), r1 = rowOf(b.maxY);
        for (size_t r = r0; r <= r1; ++r)
          for (size_t c = c0; c <= c1; ++c) f(r * columns_ + c, j);
      }
    }
    size_t columnOf(ClipperLib::cInt x) const {
      return static_cast<size_t>((std::clamp(x, band_.minX, band_.maxX) - band_.minX) >> shift_);
    }
    size_t rowOf(ClipperLib::cInt y) const {
      return static_cast<size_t>((std::clamp(y, band_.minY, band_.maxY) - band_.minY) >> shift_);
    }

    size_t part_ = SIZE_MAX, pose_ = 0;
    GridBox band_{};
    int shift_ = 0;  // cells are powers of two wide, so a place's cell is a shift away
    size_t columns_ = 0, rows_ = 0;
    std::vector<Neighbour> neighbours_;  // by part
    std::vector<size_t> starts_;         // cell c holds ids_[starts_[c] .. starts_[c + 1])
    std::vector<size_t> ids_, filled_;
  };

  // Each other part as part i's corner at pose k meets it where it lies
  // now, with the box where the two overlap.
  std::vector<Neighbour>& overlapBoxes(size_t i, size_t k) {
    neighbours_.resize(n_);
    for (size_t j = 0; j < n_; ++j) {
      if (j == i) continue;
      const PairView pair = pairOf(i, k, places_[j].at, j);
      const GridBox& b = pair.known.area.box;
      const GridPoint& at = places_[j].at;
      neighbours_[j] = {pair.otherFixed ? GridBox{at.X + b.minX, at.Y + b.minY, at.X + b.maxX, at.Y + b.maxY}
                                        : GridBox{at.X - b.maxX, at.Y - b.maxY, at.X - b.minX, at.Y - b.minY},
                        at, pair.otherFixed, &pair.known, weight(i, j)};
    }
    return neighbours_;
  }

  // The parts marked that may move: a held part overlaps only ones that do.
  std::vector<size_t> marked(const std::vector<bool>& over) const {
    std::vector<size_t> out;
    for (size_t i = 0; i < over.size(); ++i)
      if (over[i] && !held_[i]) out.push_back(i);
    return out;
  }

  std::vector<size_t> overlapping() {
    std::vector<bool> over(n_, false);
    for (size_t i = 0; i < n_; ++i)
      for (size_t j = i + 1; j < n_; ++j)
        if (!(held_[i] && held_[j]) && depth(j, places_[j].pose, places_[j].at, i) > 0)
          over[i] = over[j] = true;
    return marked(over);
  }

  // Pairs still overlapping weigh more, the deepest most, so the next moves
  // part them before others. Returns the parts in them, as overlapping() would.
  std::vector<size_t> penalise() {
    std::vector<std::pair<size_t, double>> deep;
    double deepest = 0;
    for (size_t i = 0; i < n_; ++i)
      for (size_t j = i + 1; j < n_; ++j) {
        if (held_[i] && held_[j]) continue;
        const double d = depth(j, places_[j].pose, places_[j].at, i);
        if (d <= 0) continue;
        deep.push_back({i * n_ + j, d});
        deepest = std::max(deepest, d);
      }
    std::vector<bool> over(n_, false);
    for (const auto& [pair, d] : deep) {
      weights_[pair] += d / deepest;
      over[pair / n_] = over[pair % n_] = true;
    }
    return marked(over);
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
      if (!strictlyInside(pair.offset, grown(pair.known.area.box, CONTACT_REACH))) continue;
      work_ += WORK_PER_VERTEX * vertexCount(pair.known.area.polys);
      const GridPoint& at = places_[j].at;
      for (const auto& path : pair.known.area.polys)
        for (const GridPoint& v : path) {
          const GridPoint p =
              pair.otherFixed ? GridPoint{at.X + v.X, at.Y + v.Y} : GridPoint{at.X - v.X, at.Y - v.Y};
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
      near_.fill(i, k, *band, overlapBoxes(i, k));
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
      const Tried t =
          refined(i, k, here, *band, std::max<ClipperLib::cInt>(FINEST_STEP, poses_[i][k].top / 8));
      if (t.cost < best.cost) {
        best = t;
        bestPose = k;
      }
    }
    own = {bestPose, best.at};
    near_.clear();
  }

  const std::vector<std::vector<SqueezePose>>& poses_;
  size_t kinds_;
  SqueezeShapes& shapes_;
  double budget_;
  size_t n_;
  std::vector<bool> held_;                           // parts that never move
  std::vector<std::unique_ptr<KnownNoFit>> noFits_;  // by fixed and moving kind
  std::vector<double> weights_;                      // by pair, the lower index first
  NeighbourGrid near_;
  std::vector<Neighbour> neighbours_;  // read ahead for the next move, then the grid's
  std::vector<SqueezePlace> places_;
  ClipperLib::cInt limit_ = 0;
  double work_ = 0;
  FixedSequence seq_;
};

}  // namespace

double squeeze(const std::vector<std::vector<SqueezePose>>& poses, size_t kinds,
               const std::vector<SqueezePlace>& start, SqueezeShapes& shapes, double budget,
               const std::vector<bool>& held, uint64_t seed) {
  if (poses.size() < 2 || poses.size() != start.size() || !(held.empty() || held.size() == start.size()))
    return 0;
  Squeezer s(poses, kinds, shapes, budget, held, seed);
  std::vector<SqueezePlace> kept = start;
  ClipperLib::cInt length = s.lengthOf(kept);
  double shrink = SHRINK_FIRST;
  while (!s.spent() && !shapes.stopped()) {
    const double before = s.work();
    const auto cut = static_cast<ClipperLib::cInt>(
        std::floor(static_cast<double>(length - s.floorOfMoving(kept)) * shrink));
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
