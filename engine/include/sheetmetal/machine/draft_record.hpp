// The page's stored draft record, written here so a save never carries the
// project text through the boundary twice: the record is
// {"tag":…,"at":…} followed by this tail, exactly as the page's
// JSON.stringify of {tag, at, parts, waiting, stock, sourceTags, autoRan, data}.
#pragma once

#include <string>
#include <vector>

#include "sheetmetal/machine/project_file.hpp"
#include "sheetmetal/nesting/nesting_layout.hpp"

namespace sm::nesting {

// `,"parts":…,"data":"<project text>"}`: everything after the time stamp.
std::string draftRecordTail(const NestingLayout& layout, const std::vector<std::string>& sourceTags,
                            bool autoRan);

// The same tail as head, the project text's escaped pieces, and end: a save
// after a move carries the moved part's text, not every part's.
struct DraftPieces {
  std::string head;
  std::vector<ProjectPiece> data;
  std::string end;
};
DraftPieces draftRecordPieces(const NestingLayout& layout, const std::vector<std::string>& sourceTags,
                              bool autoRan);

}  // namespace sm::nesting
