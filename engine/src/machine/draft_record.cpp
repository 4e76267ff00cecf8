#include "sheetmetal/machine/draft_record.hpp"

#include "sheetmetal/nesting/js_json.hpp"
#include "sheetmetal/machine/project_file.hpp"
#include "sheetmetal/number_text.hpp"

namespace sm::nesting {

std::string draftRecordTail(const NestingLayout& layout, const std::vector<std::string>& sourceTags,
                            bool autoRan) {
  std::string out = ",\"parts\":" + numberText(static_cast<double>(layout.parts.size() + layout.tray.size()));
  out += ",\"waiting\":" + numberText(static_cast<double>(layout.tray.size()));
  // The page's record took its sheet from a sorted-key answer: height first.
  out += ",\"stock\":{\"height\":" + numberText(layout.stock.height);
  out += ",\"width\":" + numberText(layout.stock.width) + "}";
  out += ",\"sourceTags\":[";
  for (size_t i = 0; i < sourceTags.size(); ++i) out += (i ? "," : "") + jsStringLiteral(sourceTags[i]);
  out += "],\"autoRan\":";
  out += autoRan ? "true" : "false";
  out += ",\"data\":" + jsStringLiteral(serializeProject(layout)) + "}";
  return out;
}

}  // namespace sm::nesting
