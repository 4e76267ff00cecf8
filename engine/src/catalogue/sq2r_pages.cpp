// Square-to-round pages: registration.
#include "sq2r_pages.hpp"

namespace sm::catalogue {

// Both square-to-round pages register with no hideModes and an empty setField.
void addSq2rPages(PageRegistry& r) {
  r.add("s1", {sq2r::s1Fields, sq2r::s1Groups, sq2r::runS1, nullptr, ""});
  r.add("s2", {sq2r::s2Fields, sq2r::s2Groups, sq2r::runS2, nullptr, ""});
}

}  // namespace sm::catalogue
