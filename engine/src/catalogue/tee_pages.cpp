// Tee pages: registration.
#include "tee_pages.hpp"

namespace sm::catalogue {

// Each tee id pairs its field list, groups and run step; the fourth slot is null and the last is
// empty for all three.
void addTeePages(PageRegistry& r) {
  r.add("t1", {tee::t1Fields, tee::t1Groups, tee::runT1, nullptr, ""});
  r.add("t2", {tee::t2Fields, tee::t2Groups, tee::runT2, nullptr, ""});
  r.add("t3", {tee::t3Fields, tee::t3Groups, tee::runT3, nullptr, ""});
}

}  // namespace sm::catalogue
