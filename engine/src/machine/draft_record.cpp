/*
 * Writes the tail of a saved draft record as JSON text by hand: part counts, stock size, source
 * tags and the auto-run flag, followed by the serialised project as a string value.
 * draftRecordTail returns the tail as one string. draftRecordPieces returns three parts instead:
 * the head with the opening quote, the escaped project pieces, and the closing quote and brace.
 */
#include "sheetmetal/machine/draft_record.hpp"

#include "sheetmetal/nesting/js_json.hpp"
#include "sheetmetal/number_text.hpp"

namespace sm::nesting {

namespace {

// Everything of the tail before the project text: `,"parts":…,"data":`.
std::string draftRecordHead(const NestingLayout& layout, const std::vector<std::string>& sourceTags,
                            bool autoRan) {
  // Parts counts both placed parts and tray parts, while waiting counts only the tray.
  std::string out = ",\"parts\":" + numberText(static_cast<double>(layout.parts.size() + layout.tray.size()));
  out += ",\"waiting\":" + numberText(static_cast<double>(layout.tray.size()));
  // The page's record took its sheet from a sorted-key answer: height first.
  out += ",\"stock\":{\"height\":" + numberText(layout.stock.height);
  out += ",\"width\":" + numberText(layout.stock.width) + "}";
  out += ",\"sourceTags\":[";
  // Each tag goes through jsStringLiteral, so quotes and control characters inside tags are
  // escaped.
  for (size_t i = 0; i < sourceTags.size(); ++i) out += (i ? "," : "") + jsStringLiteral(sourceTags[i]);
  out += "],\"autoRan\":";
  out += autoRan ? "true" : "false";
  out += ",\"data\":";
  return out;
}

}  // namespace

std::string draftRecordTail(const NestingLayout& layout, const std::vector<std::string>& sourceTags,
                            bool autoRan) {
  return draftRecordHead(layout, sourceTags, autoRan) + jsStringLiteral(serializeProject(layout)) + "}";
}

DraftPieces draftRecordPieces(const NestingLayout& layout, const std::vector<std::string>& sourceTags,
                              bool autoRan) {
  // The quotes are written here rather than by jsStringLiteral, since the middle pieces come
  // already escaped.
  return {draftRecordHead(layout, sourceTags, autoRan) + "\"", escapedProjectPieces(layout), "\"}"};
}

}  // namespace sm::nesting
