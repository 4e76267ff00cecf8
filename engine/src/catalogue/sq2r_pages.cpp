// Square-to-round pages: registration and run steps.
#include "sq2r_pages.hpp"

namespace sm::catalogue {

void addSq2rPages(PageRegistry& r) {
  r.add("s1", {sq2r::s1Fields, sq2r::s1Groups, nullptr, nullptr, ""});
  r.add("s2", {sq2r::s2Fields, sq2r::s2Groups, nullptr, nullptr, ""});
}

}  // namespace sm::catalogue
