// Placeholder until this page family is built: registers nothing, so its
// components appear in the catalogue without fields or a run step.
#include "page_table.hpp"

namespace sm::catalogue {

void addBoxPages(PageRegistry&) {}

}  // namespace sm::catalogue
