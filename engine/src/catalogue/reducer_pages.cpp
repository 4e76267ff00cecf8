// Reducer pages: registration.
#include "reducer_pages.hpp"

namespace sm::catalogue {

void addReducerPages(PageRegistry& r) {
  r.add("r1", {reducer::r1Fields, reducer::r1Groups, nullptr, nullptr, ""});
  r.add("r2", {reducer::r2Fields, reducer::r2Groups, nullptr, nullptr, ""});
  r.add("r3", {reducer::r3Fields, reducer::r3Groups, nullptr, nullptr, ""});
  r.add("r5", {reducer::r5Fields, reducer::r5Groups, nullptr, nullptr, ""});
  r.add("r7", {reducer::r7Fields, reducer::r7Groups, nullptr, nullptr, ""});
}

}  // namespace sm::catalogue
