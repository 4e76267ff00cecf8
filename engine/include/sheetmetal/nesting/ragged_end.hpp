// A local search on a finished layout that shortens its used length: a few
// parts at the ragged end (those reaching above a line below the top, or a
// cluster round one of them) are taken out and placed again, in orders and
// with angle choices drawn from a fixed sequence, by the placer's own search
// (every place confirmed by the exact tests). A try is kept only where the
// used length went down, or stayed and the parts above the line sit lower,
// so the search may walk along a level stretch. It never lengthens a layout.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "sheetmetal/geometry/clipper_adapter.hpp"
#include "sheetmetal/nesting/nest_passes.hpp"

namespace sm::nesting {

// A part to place again (an index into the boxes) and the allowed angle it
// keeps to, counted round the allowed ones, or -1 for the best of them.
struct Again {
  size_t part = 0;
  int angle = -1;
};

// What the search asks of the placer.
class Repacking {
 public:
  virtual ~Repacking() = default;
  // Of the layout kept so far, by part.
  virtual std::vector<geometry::GridBox> boxes() const = 0;
  // The kept layout with the parts `again` (indices into boxes()) taken out
  // and placed again in that order, each at the place `choice` prefers; the
  // boxes of the whole try, or nothing when a part finds no room with its top
  // at or below `limit`. The try is held until the next one.
  virtual std::optional<std::vector<geometry::GridBox>> repack(const std::vector<Again>& again,
                                                               AngleChoice choice,
                                                               ClipperLib::cInt limit) = 0;
  virtual void keep() = 0;  // the last try becomes the kept layout
  // Placement work done so far, as the passes count it.
  virtual double work() const = 0;
  // Whether the caller asked to stop.
  virtual bool stopped() = 0;
};

// Tries while the work done since the start stays within `budget` and
// fewer than `staleTries` tries in a row were not kept. Answers how many
// tries were kept. `seed` numbers the fixed sequence its draws come from.
inline constexpr uint64_t RAGGED_END_SEED = 0x5eed;
int repackRaggedEnd(Repacking& layout, double budget, uint64_t seed = RAGGED_END_SEED,
                    int staleTries = std::numeric_limits<int>::max());

}  // namespace sm::nesting
