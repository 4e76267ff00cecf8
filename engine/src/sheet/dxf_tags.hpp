// The lower layer of the DXF reader: text into lines, lines into (group code,
// value) tags, tags into records. Values stay views into the prepared text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sm::sheet::dxf {

// A code too long to be any group the reader knows; it never matches one.
inline constexpr int BEYOND_KNOWN_CODES = -1;

struct DxfTag {
  int code = 0;
  std::string_view value;  // trimmed
};

// The text as the reader sees it: leading byte-order mark, every carriage
// return and the trailing white space gone. Copies only when it must.
class DxfLines {
 public:
  explicit DxfLines(std::string_view text);
  std::string_view text() const { return text_; }
  size_t lineCount() const;
  std::string_view lastLine() const;

 private:
  std::string storage_;
  std::string_view text_;
};

// JavaScript's trim set: ASCII blanks and line ends plus the Unicode spaces.
std::string_view trimDxfValue(std::string_view s);

// Walks tags in order. Refuses, by line number, a code line that is not
// digits with blanks around them.
class DxfTagReader {
 public:
  explicit DxfTagReader(std::string_view text) : text_(text) {}
  bool next(DxfTag& tag);

 private:
  std::string_view nextLine();
  std::string_view text_;
  size_t pos_ = 0;
  size_t line_ = 0;  // lines taken so far
  bool done_ = false;
};

// A record: a code 0 tag (its value upper-cased is the type) and the tags up
// to the next code 0. Tags before the first code 0 are passed over.
struct DxfRecord {
  std::string type;
  std::vector<DxfTag> tags;  // without the opening code 0

  // The first tag of this code, or null.
  const DxfTag* find(int code) const;
};

class DxfRecordReader {
 public:
  explicit DxfRecordReader(std::string_view text) : tags_(text) {}
  // Fills `record` (its buffers reused) with the next record.
  bool next(DxfRecord& record);

 private:
  DxfTagReader tags_;
  DxfTag pending_;
  bool started_ = false;
  bool ended_ = false;
};

// Upper case as the page's toUpperCase gives it for the letters a type can
// hold: ASCII, Latin-1 and the two letters that fold into ASCII (ı, ſ).
std::string upperCaseType(std::string_view s);

}  // namespace sm::sheet::dxf
