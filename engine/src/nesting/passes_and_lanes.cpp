// The passes of one search lane in waves and generations, and the lanes of a request.
#include "placer.hpp"

namespace sm::nesting::placer {

// A pass keeps one layout; keeping several partial layouts per step paid
// less than its time (TUNING.md).

// One pass: its packing run and, unless it already lost, its compaction and
// its top lowered, so passes compare by the length they end with: a pass
// that only loses before its top is lowered is not dropped for it.
// `kept` is false when it lost or was stopped.
struct PassOutcome {
  Run run;
  bool kept = false;
  std::shared_ptr<const Trail> trail;  // of a kept pass
};

PassOutcome passRun(const NestPass& pass, int index, const NestingLayout& layout, const Sheet& s,
                    PlacementMemo& memo, Control& control, size_t fewestUnplaced, const PartKinds& kinds,
                    const ClusterTables& clusters, const Trail* parent, double giveUpAbove) {
  auto trail = std::make_shared<Trail>();
  PassOutcome out;
  out.run =
      packingRun(pass, index, layout, s, memo, control, kinds, clusters, parent, trail.get(), giveUpAbove);
  // Compaction never changes how many parts fit: a run with more parked
  // parts than the best of the generations before loses either way.
  if (!control.stopped() && !out.run.gaveUp && out.run.unplaced.size() <= fewestUnplaced) {
    trail->pass = pass;
    trail->packed = out.run;
    out.trail = std::move(trail);
    compact(out.run, s, itemsOfEntries(out.run), memo);
    lowerTheTop(out.run, s, layout, memo);
    out.kept = true;
  }
  out.run.work = memo.work;
  return out;
}

// Runs work(0) to work(count - 1) side by side, work(0) on this thread;
// where no thread can be had, the rest run here in turn. A throw is kept
// until every thread is joined, then the lowest one's rethrown: one that
// left a thread would end the process.
template <typename Work>
void sideBySide(int count, Work&& work) {
  std::vector<std::exception_ptr> thrown(static_cast<size_t>(std::max(count, 0)));
  const auto kept = [&](int k) {
    try {
      work(k);
    } catch (...) {
      thrown[static_cast<size_t>(k)] = std::current_exception();
    }
  };
  std::vector<std::thread> pool;
  try {
    for (int k = 1; k < count; ++k) pool.emplace_back(kept, k);
  } catch (const std::system_error&) {
    for (int k = static_cast<int>(pool.size()) + 1; k < count; ++k) kept(k);
  }
  if (count > 0) kept(0);
  for (auto& t : pool) t.join();
  for (const auto& e : thrown)
    if (e) std::rethrow_exception(e);
}

// Passes run in waves, one per thread slot, each slot with its memo. After a
// wave the passes are taken in order while the plan allows them; the rest of
// the wave is dropped. Past the plain passes they come in generations, each
// a fresh pass and passes changing the held one, and a wave never spans two.
// Every decision reads only the work and layouts of earlier passes and ties
// go to the earlier pass, so the answer is the same for any number of threads.
constexpr int GENERATION = 8;
// The held pass also moves to a generation's best up to this share longer
// than itself: the way off a level stretch often leads over a slightly
// longer layout first. The share shrinks with the generations (half of it
// after GENERATIONS_PER_SHRINK, a third after twice as many), not with the
// budget, so a larger budget runs the same passes and more.
constexpr double LONGER_ACCEPTED = 0.03;
constexpr int GENERATIONS_PER_SHRINK = 4;

// The share longer than the held pass that the best of generation `g` may be.
double longerAccepted(int g) {
  return LONGER_ACCEPTED / (1 + static_cast<double>(g) / GENERATIONS_PER_SHRINK);
}

// A pass changing the held one stops packing once its parts already reach
// this share past the longest layout its generation could still move to:
// compaction and a lowered top seldom win that much back, and the work it
// saves runs more passes.
constexpr double GIVE_UP_PAST = 0.03;

// The used length past which pass `index` stops packing, in mm: none for the
// plain passes, nor while the held pass leaves parts parked, since a longer
// layout that parks fewer wins.
double giveUpHeight(size_t heldUnplaced, double heldHeight, int index, int plainCount) {
  if (index < plainCount || heldUnplaced != 0) return std::numeric_limits<double>::infinity();
  return heldHeight * (1 + longerAccepted((index - plainCount) / GENERATION)) * (1 + GIVE_UP_PAST);
}

// What one lane of a search runs: its index, which shifts every draw it
// makes, and the threads its passes may take.
struct Lane {
  int index = 0;
  int threads = 1;
};

// Lane k's draws: numbers of the fixed sequences shifted by k steps; a
// step is more than the passes a lane may run, so no two lanes draw the
// same passes.
constexpr int LANE_PASS_SEED_STEP = 1000003;
static_assert(LANE_PASS_SEED_STEP > MAX_PASSES && LANE_PASS_SEED_STEP > MAX_BUDGET_PASSES);
constexpr uint64_t LANE_SEED_STEP = 0x9E3779B97F4A7C15ULL;

// Past the plain passes, passes that change the held one trade places of
// parts of different kinds or turn them, so the fewer the kinds, the sooner
// the changes worth trying run out: the search ends after a generation's
// worth of passes per kind (up to STALE_PASSES_MOST) in a row brought no
// shorter layout.
constexpr int STALE_PASSES_MOST = 64;

bool samePass(const NestPass& a, const NestPass& b) {
  return a.order == b.order && a.choice == b.choice && a.pairing == b.pairing && a.angles == b.angles &&
         a.clusters == b.clusters;
}

// The most part kinds whose kept layout is compacted to contact.
constexpr int KEPT_COMPACTION_KINDS = 2;
// mm above the floor within which a new best is compacted to contact to see
// whether it reaches the floor.
constexpr double NEAR_FLOOR = 1;

int kindCountOf(const PartKinds& kinds) {
  return kinds.kinds.empty() ? 1 : *std::max_element(kinds.kinds.begin(), kinds.kinds.end()) + 1;
}

int stalePassesOf(const PartKinds& kinds) {
  return std::min(STALE_PASSES_MOST, GENERATION * kindCountOf(kinds));
}

// The ragged end's search, likewise: a try takes out parts at the top and
// places them again, so with few kinds the orders worth trying run out too.
constexpr int STALE_TRIES_PER_KIND = 16;

int staleTriesOf(const PartKinds& kinds) { return STALE_TRIES_PER_KIND * kindCountOf(kinds); }

ClipperLib::cInt topOf(const Run& run) {
  ClipperLib::cInt top = 0;
  for (const Entry& e : run.entries) top = std::max(top, e.netBox.maxY);
  return top;
}

std::optional<Run> bestOfPasses(const std::vector<PackItem>& items, const PassPlan& plan,
                                const NestingLayout& layout, const Sheet& s, Control& control,
                                const Lane& lane, SharedNoFits& sharedNoFits, int& passesRun) {
  const PartKinds kinds = partKindsOf(items);
  const ClusterTables clusters = clusterTablesOf(items, kinds, layout, s);
  const std::vector<NestPass> plain = withClusterPasses(plainPasses(items, lane.index), clusters);
  const int total = plan.count;
  const int slots = std::max(1, std::min(lane.threads, total));
  const int angleCount = static_cast<int>(s.rotations.size());
  const int seedShift = lane.index * LANE_PASS_SEED_STEP;
  const uint64_t finishSeedShift = static_cast<uint64_t>(lane.index) * LANE_SEED_STEP;
  // Passes side by side meet mostly the same pairs of shapes.
  std::vector<PlacementMemo> memos;
  for (int k = 0; k < slots; ++k) memos.emplace_back(s);
  for (PlacementMemo& memo : memos) memo.nfps.share(&sharedNoFits);
  std::optional<Run> best;
  size_t bestMemo = 0;  // the memo that packed it: every memo knows the same shapes
  // The pass the next generation changes: the best of the plain ones, then
  // the best of each generation no longer than it, or longer by less than
  // the share accepted, so the search also moves along a level stretch and
  // over small rises.
  struct Held {
    NestPass pass;
    size_t unplaced = SIZE_MAX;
    double height = 0;
    std::shared_ptr<const Trail> trail{};  // where its changes may start from
  } current{plain[0]}, generationBest{plain[0]};
  // Fewer parked parts, then a lower top; nothing held yet is longest.
  const auto shorter = [](const Held& a, const Held& b) {
    if (a.unplaced != b.unplaced) return a.unplaced < b.unplaced;
    return a.height < b.height - 1e-6;
  };
  const auto acceptedLonger = [](const Held& a, const Held& held, int generation) {
    return a.unplaced == held.unplaced && a.height <= held.height * (1 + longerAccepted(generation));
  };
  double spent = 0;
  // The search ends once as many passes as the part kinds allow bring no
  // shorter layout, or one reaches the floor no layout goes below.
  const int staleLimit = stalePassesOf(kinds);
  const ClipperLib::cInt floorTop = lowestTopOf(items, layout, s, memos[0]);
  const auto atFloor = [floorTop](const std::optional<Run>& run) {
    return run && run->unplaced.empty() && topOf(*run) <= floorTop + 1;
  };
  // A layout near the floor may reach it once compacted to contact, as the
  // kept one is at the end: rows packed through the coarse outlines sit a
  // grid unit or so apart. A copy is compacted, so a layout that still
  // misses the floor takes the search on unchanged.
  const bool keptToContact = kindCountOf(kinds) <= KEPT_COMPACTION_KINDS;
  const ClipperLib::cInt nearFloor = floorTop + gridStep(NEAR_FLOOR);
  const auto reachesFloor = [&](std::optional<Run>& run, PlacementMemo& memo) {
    if (!keptToContact || !run || !run->unplaced.empty() || topOf(*run) > nearFloor) return atFloor(run);
    std::optional<Run> compacted = *run;
    const double work = memo.work;
    compact(*compacted, s, itemsOfEntries(*compacted), memo, 0, Compaction::Kept);
    memo.work = work;
    if (!atFloor(compacted)) return false;
    compacted->usedHeight = usedHeightOf(compacted->entries);
    run = std::move(compacted);
    return true;
  };
  bool floorReached = false;
  int lastShorter = 0;
  bool ended = false;
  // A plain pass the same as an earlier one (orders of equal parts agree)
  // packs the same layout at the same work: it takes that one's outcome.
  std::vector<int> plainTwins(plain.size(), -1);
  std::vector<bool> plainHasTwins(plain.size(), false);
  for (size_t i = 0; i < plain.size(); ++i)
    for (size_t j = 0; j < i && plainTwins[i] < 0; ++j)
      if (samePass(plain[i], plain[j])) {
        plainTwins[i] = static_cast<int>(j);
        plainHasTwins[j] = true;
      }
  // With the memo that packed it, which knows its shapes by their ids.
  std::map<int, std::pair<PassOutcome, size_t>> plainOutcomes;
  // Fewest parked parts of the generations before this one: whether a pass is
  // compacted (and so its work) must not depend on the passes beside it.
  size_t fewestBefore = SIZE_MAX;
  int next = 0;
  bool done = false;
  const auto plainCount = static_cast<int>(plain.size());
  // Whether the plan refuses pass `index` after passes that did `work`.
  const auto refused = [&plan](int index, double work) {
    return index >= 2 && work + work / index > plan.budget;
  };
  // How many passes from `next` the plan likely allows after `work`, each
  // taking the mean work of the passes so far.
  const auto likelyAllowed = [&refused](int next, double work) {
    const double mean = work / next;
    int k = 0;
    while (k < MAX_BUDGET_PASSES && !refused(next + k, work + k * mean)) ++k;
    return k;
  };
  while (!done && next < total && !control.stopped()) {
    const int generationEnd =
        next < plainCount ? plainCount : plainCount + ((next - plainCount) / GENERATION + 1) * GENERATION;
    int wave = std::min({slots, total - next, generationEnd - next});
    // Passes the plan would refuse even if those before them in the wave did
    // no work are not run: they would be dropped unseen.
    for (int k = 0; k < wave; ++k)
      if (refused(next + k, spent)) {
        wave = k;
        break;
      }
    if (wave == 0) break;
    // Nor are those it likely refuses once the ones before them in the wave
    // did the mean work so far: they wait for the next wave, which runs them
    // if the budget still allows. The first two, never refused, go alone, so
    // a large set whose budget holds two passes runs no more. Where a wave
    // ends changes no decision, only the work done in vain.
    wave = next < 2 ? std::min(wave, 2 - next) : std::max(1, std::min(wave, likelyAllowed(next, spent)));
    std::vector<NestPass> passes;
    for (int k = 0; k < wave; ++k) {
      const int index = next + k;
      if (index < plainCount)
        passes.push_back(plain[static_cast<size_t>(index)]);
      else if ((index - plainCount) % GENERATION == 0)
        passes.push_back(freshPass(plain, index + seedShift));
      else
        passes.push_back(changedPass(current.pass, index + seedShift, angleCount, kinds));
    }
    std::vector<PassOutcome> outcomes(static_cast<size_t>(wave));
    const double giveUpAbove = giveUpHeight(current.unplaced, current.height, next, plainCount);
    auto work = [&](int k) {
      const auto i = static_cast<size_t>(k);
      if (next + k < plainCount && plainTwins[static_cast<size_t>(next + k)] >= 0) return;
      const Trail* parent = next + k < plainCount ? nullptr : current.trail.get();
      outcomes[i] = passRun(passes[i], next + k, layout, s, memos[i], control, fewestBefore, kinds, clusters,
                            parent, giveUpAbove);
    };
    sideBySide(wave, work);
    if (control.stopped()) break;
    for (int k = 0; k < wave; ++k, ++next) {
      if (refused(next, spent)) {
        done = true;
        break;
      }
      PassOutcome& o = outcomes[static_cast<size_t>(k)];
      auto memoOf = static_cast<size_t>(k);
      if (next < plainCount) {
        const int twin = plainTwins[static_cast<size_t>(next)];
        if (twin >= 0) std::tie(o, memoOf) = plainOutcomes.at(twin);
        if (plainHasTwins[static_cast<size_t>(next)]) plainOutcomes.emplace(next, std::pair{o, memoOf});
      }
      spent += o.run.work;
      ++passesRun;
      // A pass dropped for more parked parts than a best found in this
      // same wave loses to that best, as it would have.
      if (o.kept) {
        const Held candidate{passes[static_cast<size_t>(k)], o.run.unplaced.size(), o.run.usedHeight,
                             o.trail};
        if (shorter(candidate, generationBest)) generationBest = candidate;
        if (!best || betterRun(o.run, *best)) {
          best = std::move(o.run);
          bestMemo = memoOf;
          lastShorter = next;
          floorReached = reachesFloor(best, memos[bestMemo]);
        }
      }
      const bool stale = next + 1 >= plainCount && next - lastShorter >= staleLimit;
      if (plan.endsWhenStale && (floorReached || stale)) {
        done = ended = true;
        break;
      }
    }
    if (next == generationEnd) fewestBefore = best ? best->unplaced.size() : SIZE_MAX;
    if (next == generationEnd && generationBest.unplaced != SIZE_MAX) {
      const int generation = (next - plainCount) / GENERATION;
      if (!shorter(current, generationBest) || acceptedLonger(generationBest, current, generation))
        current = generationBest;
      generationBest = Held{plain[0]};
    }
  }
  if (control.stopped()) return std::nullopt;
  // Nothing goes below the floor.
  if (floorReached) return best;
  // What the passes left of their share goes to the search too, unless they ended early.
  if (best && plan.repack > 0) {
    repackRun(*best, s, layout, memos[bestMemo], control, std::max(0, passesRun - 1),
              plan.repack + (ended ? 0 : std::max(0.0, plan.budget - spent)),
              RAGGED_END_SEED + finishSeedShift, staleTriesOf(kinds));
    if (control.stopped()) return std::nullopt;
    // Parts the search moved along a level stretch may have room down or left.
    compact(*best, s, itemsOfEntries(*best), memos[bestMemo]);
    best->usedHeight = usedHeightOf(best->entries);
  }
  if (best && best->unplaced.empty() && plan.squeeze > 0) {
    squeezeRun(*best, s, layout, memos[bestMemo], control, std::max(0, passesRun - 1), plan.squeeze,
               SQUEEZE_SEED + finishSeedShift);
    if (control.stopped()) return std::nullopt;
  }
  // Compaction only moves parts down and left: no layout comes out longer.
  // Rows of equal parts are where the room the coarse outlines leave adds up
  // row by row; on mixed sets no rows form, and compacting to contact cost
  // most of the nesting's time (duct 2,000: 8 to 35 s) for under 0.2 %.
  if (best && kindCountOf(kinds) <= KEPT_COMPACTION_KINDS) {
    compact(*best, s, itemsOfEntries(*best), memos[bestMemo], 0, Compaction::Kept);
    best->usedHeight = usedHeightOf(best->entries);
  }
  return best;
}

// Independent searches of one request, each of the whole budget with its
// own draws; the best wins. They share no state, so they run side by side
// here or in separate engines (one lane takes about the time one budget
// took alone). A count of passes fixes the work asked for: one lane. More
// lanes pack denser, up to about eight.
constexpr int SEARCH_LANES = 8;
// A set of 150 parts or more takes few passes in a budget and starts best
// from the plain orders unscaled.
constexpr size_t LANES_MOST_PARTS = REPACK_MOST_PARTS;

int laneCountOf(const NestOptions& o, size_t partCount) {
  if (o.passes || partCount >= LANES_MOST_PARTS) return 1;
  return SEARCH_LANES;
}

// The requested lanes in ascending order, or all of them.
std::vector<int> lanesOf(const NestOptions& o, int count) {
  std::vector<int> out;
  if (!o.lanes) {
    for (int k = 0; k < count; ++k) out.push_back(k);
    return out;
  }
  if (o.lanes->empty()) throw NestingError(LANES_INVALID);
  for (const int v : *o.lanes) {
    if (!(v >= 0 && v < count)) throw NestingError(LANES_INVALID);
    out.push_back(v);
  }
  std::sort(out.begin(), out.end());
  if (std::adjacent_find(out.begin(), out.end()) != out.end()) throw NestingError(LANES_INVALID);
  return out;
}

// Fewer parked parts, then a lower top: betterRun's order, as numbers a
// caller can compare across engines (tops are whole grid units).
std::vector<double> rankOf(const Run& run) {
  return {static_cast<double>(run.unplaced.size()), run.usedHeight};
}

// Runs each of `lanes` on the threads given, lanes side by side first and
// each lane's passes on what is left. Every lane sees the same stop; the
// lowest still running reports progress.
std::vector<LaneOutcome> runLanes(const std::vector<int>& lanes, const std::vector<PackItem>& items,
                                  const PassPlan& plan, const NestingLayout& layout, const Sheet& s,
                                  const NestOptions& options) {
  const int count = static_cast<int>(lanes.size());
  const int workers = std::max(1, std::min(options.threads, count));
  const int passThreads = std::max(1, options.threads / count);
  std::vector<LaneOutcome> out(lanes.size());
  LaneSignals signals(lanes.size());
  std::atomic<int> nextLane{0};
  // Lanes meet the same pairs of shapes as passes side by side do.
  SharedNoFits sharedNoFits;
  const auto worker = [&](int) {
    for (int k = nextLane++; k < count; k = nextLane++) {
      const auto i = static_cast<size_t>(k);
      Control control(options, static_cast<int>(items.size()), plan.count, signals, i);
      try {
        out[i].best = bestOfPasses(items, plan, layout, s, control, Lane{lanes[i], passThreads}, sharedNoFits,
                                   out[i].passesRun);
      } catch (...) {
        signals.stop = true;  // the others end too: the whole request fails
        throw;
      }
      signals.finished(i);
    }
  };
  sideBySide(workers, worker);
  if (signals.stop) out.assign(lanes.size(), LaneOutcome{});
  return out;
}

}  // namespace sm::nesting::placer
