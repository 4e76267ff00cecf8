#include "sheetmetal/nesting/whole_set_split.hpp"

namespace sm::nesting {

// Parts carry no whole-set strips yet, so there is nothing to cut.
SplitOutcome splitWholeSets(NestingLayout&, double) { return {}; }

}  // namespace sm::nesting
