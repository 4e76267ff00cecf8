// A session's change with its new geometry as numbers: a worker's change
// that brings a part of tens of megabytes is read by the page's engine
// without parsing a number's text. The head is the change text (see
// changeText) whose parts with geometry carry "geometry": the number of
// their entity list among `numbers`, beside "names", the entity types and
// layers the lists name by index. Restored, it equals the change text
// restored: numbers come back as JSON would bring them (a non-finite one
// absent, minus zero as zero).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sheetmetal/nesting/nesting_session.hpp"

namespace sm::nesting {

struct ChangeNumbers {
  std::string head;
  std::vector<double> numbers;
};

ChangeNumbers changeNumbers(const NestingLayout& layout, const SessionFlags& flags, const UndoStep& before);

// `numbers` holds `count` doubles in the machine's byte order, not
// necessarily aligned. Anything that does not add up is refused as
// SNAPSHOT_INVALID and changes nothing.
void restoreChangeNumbers(NestingLayout& layout, SessionFlags& flags, std::string_view head,
                          const unsigned char* numbers, size_t count);

}  // namespace sm::nesting
