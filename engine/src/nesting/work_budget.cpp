// The work budget of a nesting and its shares.
#include "placer.hpp"

namespace sm::nesting::placer {

// Without a budget asked for, one that keeps a nesting within the page's time targets.
constexpr double DEFAULT_BUDGET_MS = 1700;
// Work (outline vertices through unions, and the counters below weighed
// against them) the WebAssembly build does in a millisecond on the slower sets.
constexpr double WORK_PER_MS = 1500;
// Of a budget, what the ragged end's search may spend after the passes; more starves the passes.
constexpr double REPACK_SHARE = 0.3;
// Of a budget, what squeezing the best layout shorter may spend after the
// passes; its moves weigh every part against every other, so larger sets squeeze less.
constexpr double SQUEEZE_SHARE = 0.15;
// Of a budget, what squeezing a large set's top may spend: more shortened nothing more.
constexpr double SQUEEZE_TOP_SHARE = 0.1;
// Ten minutes: the most a caller may ask for.
constexpr double MAX_BUDGET_MS = 600000;

// Small sets squeeze whole; large ones their top, where the passes are few
// and the ragged end's search gets nothing; sets between squeeze nothing.
double squeezeShareOf(size_t partCount) {
  if (partCount <= SQUEEZE_MOST_PARTS) return SQUEEZE_SHARE;
  return partCount >= REPACK_MOST_PARTS ? SQUEEZE_TOP_SHARE : 0;
}

// A lane's share of the default budget where a request runs several: in
// separate engines they share the machine's memory and caches.
constexpr double LANE_BUDGET_SHARE = 0.85;

PassPlan passPlanOf(const NestOptions& o, size_t partCount, int laneCount) {
  if (o.passes) {
    const double p = *o.passes;
    if (!(p >= 1 && p <= MAX_PASSES && p == std::floor(p))) throw NestingError(PASSES_INVALID);
    return {static_cast<int>(p), std::numeric_limits<double>::infinity()};
  }
  const double ms =
      o.budgetMs.value_or(laneCount > 1 ? DEFAULT_BUDGET_MS * LANE_BUDGET_SHARE : DEFAULT_BUDGET_MS);
  if (!(ms >= 0 && ms <= MAX_BUDGET_MS)) throw NestingError(BUDGET_INVALID);
  const double work = ms * WORK_PER_MS;
  const double squeezeShare = squeezeShareOf(partCount);
  if (partCount >= REPACK_MOST_PARTS)
    return {MAX_BUDGET_PASSES, work * (1 - squeezeShare), true, 0, work * squeezeShare};
  return {MAX_BUDGET_PASSES, work * (1 - REPACK_SHARE - squeezeShare), true, work * REPACK_SHARE,
          work * squeezeShare};
}

}  // namespace sm::nesting::placer
