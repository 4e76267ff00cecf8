// The page's stored draft record, written here so a save never carries the
// project text through the boundary twice: the record is
// {"tag":…,"at":…} followed by this tail, exactly as the page's
// JSON.stringify of {tag, at, parts, waiting, stock, sourceTags, autoRan, data}.
#pragma once

#include <string>
#include <vector>

#include "sheetmetal/nesting/nesting_layout.hpp"

namespace sm::nesting {

// `,"parts":…,"data":"<project text>"}`: everything after the time stamp.
std::string draftRecordTail(const NestingLayout& layout, const std::vector<std::string>& sourceTags,
                            bool autoRan);

}  // namespace sm::nesting
