// Reducer pages: registration.
#include "reducer_pages.hpp"

namespace sm::catalogue {

// Each reducer page registers its fields, groups and run step. hideModes is null and setField is
// empty for all five, so no page names a part-count choice.
void addReducerPages(PageRegistry& r) {
  r.add("r1", {reducer::r1Fields, reducer::r1Groups, reducer::runR1, nullptr, ""});
  r.add("r2", {reducer::r2Fields, reducer::r2Groups, reducer::runR2, nullptr, ""});
  r.add("r3", {reducer::r3Fields, reducer::r3Groups, reducer::runR3, nullptr, ""});
  r.add("r5", {reducer::r5Fields, reducer::r5Groups, reducer::runR5, nullptr, ""});
  r.add("r7", {reducer::r7Fields, reducer::r7Groups, reducer::runR7, nullptr, ""});
}

}  // namespace sm::catalogue
