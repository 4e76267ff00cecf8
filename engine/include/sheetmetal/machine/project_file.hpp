// The nesting project file: the layout as indented JSON text, each part's
// geometry repeated as source-form DXF so a damaged or hand-edited file is
// refused instead of cut wrong.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sheetmetal/nesting/js_json.hpp"
#include "sheetmetal/nesting/nesting_layout.hpp"

namespace sm::nesting {

std::string serializeProject(const NestingLayout& layout);

// The project text escaped as a JSON string's content, in pieces: runs of
// text and, between them, each part's large texts named by a number that
// names the same text for as long as the part keeps its geometry. Joined in
// order they are the escaped serializeProject text.
struct ProjectPiece {
  std::string text;                           // a run of text (fragment 0)
  uint64_t fragment = 0;                      // else the fragment's number
  std::shared_ptr<const std::string> shared;  // and its text
  size_t units = 0;                           // and that text's length in UTF-16 code units
  // For a text taken by its length (takeDraftTexts), `shared` is null and this makes it.
  std::function<std::shared_ptr<const std::string>()> make;
};
std::vector<ProjectPiece> escapedProjectPieces(const NestingLayout& layout);
// A fragment's text, made now if it was taken by its length.
std::shared_ptr<const std::string> pieceText(const ProjectPiece& piece);

// A part's two large texts (entities, DXF) escaped as the pieces carry them,
// with their lengths in UTF-16 code units. An engine that wrote them once
// hands them to another holding the same part, which takes them by length
// (takeDraftTexts) instead of writing a huge part again. Unknown ids are left out.
struct PartDraftTexts {
  std::string id;
  std::shared_ptr<const std::string> entities, dxf;
  size_t entitiesUnits = 0, dxfUnits = 0;
};
std::vector<PartDraftTexts> partDraftTexts(const NestingLayout& layout, const std::vector<std::string>& ids);

// The fragment numbers the pieces will name the taken texts by; the caller
// holds the texts (only the lengths of `given` are read). A part left out
// (unknown, or written here already with other lengths) keeps this engine's own texts.
struct TakenDraftTexts {
  std::string id;
  uint64_t entities = 0, dxf = 0;
};
std::vector<TakenDraftTexts> takeDraftTexts(const NestingLayout& layout, const std::vector<PartDraftTexts>& given);
// A new layout, answered only when every check passed.
NestingLayout deserializeProject(const std::string& text);
// Any JSON document read under the project file's limits (size, depth,
// values, UTF-8), refused with its sentences: for other files of the same reach.
OrderedJson parseProjectJson(const std::string& text);

// Files come from outside: far above the program's own 500-part files.
inline constexpr size_t MAX_PROJECT_BYTES = 64u << 20;
inline constexpr int MAX_PROJECT_DEPTH = 64;
inline constexpr size_t MAX_PROJECT_PARTS = 5000;
// Values of every kind in the whole document: bounds the memory a read takes
// (a program-made file of 5000 parts stays far below it).
inline constexpr size_t MAX_PROJECT_VALUES = 4u << 20;
// The value tree a read may build: three times the text and 32 MB. The
// program's own indented files need about two and a half times their size; a
// text of tiny values needs up to twenty times and is refused before it is
// read, so a read stays within eight times the file and 64 MB.
inline constexpr uint64_t projectTreeBudget(size_t textBytes) {
  return 3 * uint64_t{textBytes} + (32u << 20);
}

inline constexpr const char* PROJECT_TOO_LARGE = "排版工程文件超过 64 MB，无法导入";
inline constexpr const char* PROJECT_TOO_DEEP = "排版工程嵌套超过 64 层，无法导入";
inline constexpr const char* PROJECT_TOO_MANY_PARTS = "排版工程零件超过 5000 个，无法导入";
inline constexpr const char* PROJECT_TOO_MANY_VALUES = "排版工程数据项过多，无法导入";
inline constexpr const char* PROJECT_NOT_UTF8 = "排版工程文件不是有效的 UTF-8 文本，无法导入";

}  // namespace sm::nesting
