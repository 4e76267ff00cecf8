// Pieces shared by the box pages (v1, v4, v5).
#pragma once

#include <optional>

#include "sheetmetal/catalogue/catalogue.hpp"
#include "sheetmetal/kernel/common.hpp"

namespace sm::catalogue {

// A band whose corner notches (B plus the bevel of the lap) reach half its
// width: the notches of both ends would meet.
std::optional<ComponentOutput> cornerNotchRefusal(double B, double lap, double length, double sk,
                                                  const Request& rq);

// The cut records of a layout, in order (its bend lines left out).
inline sm::kernel::Records cutRecordsOf(const sm::kernel::Records& layout) {
  sm::kernel::Records out;
  for (const auto& r : layout)
    if (r.l == "cut") out.push_back(r);
  return out;
}

void addLugBoxPage(PageRegistry& r);     // v4
void addTubeSheetPage(PageRegistry& r);  // v5

}  // namespace sm::catalogue
