// The page families. Each is defined in its own <family>_pages.cpp.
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
