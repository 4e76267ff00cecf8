// Arrays of copies of one part in rows and columns. A copy of a whole
// single-piece set is a new set of its own; a copy of one piece of a larger
// set could never complete a set, so it becomes a loose part.
#include <cmath>

#include "part_segments.hpp"
#include "sheetmetal/nesting/editing.hpp"
#include "sheetmetal/nesting/nesting_error.hpp"

namespace sm::nesting {
namespace {

// Upper bound for the number of copies one call may make.
constexpr int MAX_REPEAT = 100;

// True only for an exact whole number within lo..hi, both ends included; NaN fails every
// comparison, so it is refused.
bool wholeNumberIn(double v, double lo, double hi) { return v == std::floor(v) && v >= lo && v <= hi; }

// False for a source that is not an object or has no requiredPieceCount.
bool singlePieceSet(const Json& source) {
  return source.is_object() && source.value("requiredPieceCount", Json()) == 1;
}

Json instanceOf(const Json& source) {
  return Json{{"schemaVersion", 1},
              {"componentInstanceId", source["componentInstanceId"]},
              {"componentSnapshotId", source.value("componentSnapshotId", Json(""))},
              {"workgroupId", source.value("workgroupId", Json(""))},
              {"requiredPieceCount", source.value("requiredPieceCount", Json(1))},
              {"copyIndex", source.value("copyIndex", Json(1))}};
}

// Copies are numbered from 1, so copy i sits in row i / columns, and columns may reach count + 1
// with all copies on the first row. Example: count 3, columns 4 keeps every copy on row 0, so
// stepY may be 0; count 4, columns 4 puts copy 4 on row 1, so stepY is needed.
void checkOptions(const RepeatOptions& o) {
  if (!wholeNumberIn(o.count, 1, MAX_REPEAT)) throw NestingError(REPEAT_COUNT);
  if (!wholeNumberIn(o.columns, 1, o.count + 1)) throw NestingError(REPEAT_COLUMNS);
  if (!std::isfinite(o.stepX) || !std::isfinite(o.stepY)) throw NestingError(REPEAT_STEP);
  if ((o.columns > 1 && o.stepX == 0) || (o.count >= o.columns && o.stepY == 0))
    throw NestingError(REPEAT_ZERO_STEP);
}

}  // namespace

std::vector<NestingPart> repeat(NestingLayout& layout, const std::string& id, const RepeatOptions& options,
                                const std::function<std::string()>& newInstanceId) {
  // Copies join layout.parts only at the end, so this pointer stays valid through the loop.
  const NestingPart* original = layout.part(id);
  if (!original) throw NestingError(REPEAT_NO_PART);
  checkOptions(options);
  const int count = static_cast<int>(options.count), columns = static_cast<int>(options.columns);

  std::vector<NestingPart> copies;
  std::vector<Json> instances;
  std::vector<std::string> taken;
  for (int i = 1; i <= count; ++i) {
    NestingPart copy = *original;
    // Ids handed out in this call are passed along, as none of these copies is in the layout yet.
    copy.id = layout.freePartId(taken);
    taken.push_back(copy.id);
    // Place 0 is the original's. With columns 3, copies 1, 2 and 3 land at column/row (1,0), (2,0)
    // and (0,1).
    copy.transform.dx += (i % columns) * options.stepX;
    copy.transform.dy += (i / columns) * options.stepY;
    if (!std::isfinite(copy.transform.dx) || !std::isfinite(copy.transform.dy))
      throw NestingError(REPEAT_POSITION);
    sheet::bounds(placedEntitiesOf(copy));
    if (singlePieceSet(copy.source)) {
      copy.source["componentInstanceId"] = newInstanceId();
      instances.push_back(instanceOf(copy.source));
    } else {
      copy.source = nullptr;
    }
    copies.push_back(std::move(copy));
  }
  // The layout's part and instance lists are extended only after every copy has passed its checks.
  layout.parts.insert(layout.parts.end(), copies.begin(), copies.end());
  layout.componentInstances.insert(layout.componentInstances.end(), instances.begin(), instances.end());
  return copies;
}

}  // namespace sm::nesting
