// The page families. Each is defined in its own <family>_pages.cpp and
// registers its components with r.add(k, {fields, groups, run, hideModes,
// setField}); catalogue.cpp calls every family once. A family whose ids use
// a part-count set (e1_n, e2_n, h1_n) names that choice in setField, so a
// unit switch makes the length defaults of every set explicit.
#pragma once

#include "sheetmetal/catalogue/catalogue.hpp"

namespace sm::catalogue {

void addTeePages(PageRegistry& r);
void addReducerPages(PageRegistry& r);
void addSq2rPages(PageRegistry& r);
void addElbowPages(PageRegistry& r);
void addHeadPlatePages(PageRegistry& r);
void addBoxPages(PageRegistry& r);

}  // namespace sm::catalogue
