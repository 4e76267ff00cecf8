// Tee pages: registration and run steps.
#include "tee_pages.hpp"

namespace sm::catalogue {

void addTeePages(PageRegistry& r) {
  r.add("t1", {tee::t1Fields, tee::t1Groups, nullptr, nullptr, ""});
  r.add("t2", {tee::t2Fields, tee::t2Groups, nullptr, nullptr, ""});
  r.add("t3", {tee::t3Fields, tee::t3Groups, nullptr, nullptr, ""});
}

}  // namespace sm::catalogue
