// Choosing how a DXF's bytes become text. The page decodes with the browser's
// decoders and the command line with iconv; both choose here, by the same
// rules, so that a file reads alike in every build.
#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sheet/dxf_utf8.hpp"
#include "sheetmetal/sheet/dxf_reader.hpp"
#include "sheetmetal/shown_name.hpp"

namespace sm::sheet {
namespace {

constexpr size_t SNIFF_BYTES = 65536;
constexpr std::string_view FIRST_UTF8_VERSION = "AC1021";  // R2007

const std::map<std::string, std::string, std::less<>>& codePages() {
  static const auto table = [] {
    std::map<std::string, std::string, std::less<>> t{
        {"ANSI_936", "gbk"},     {"ANSI_932", "shift_jis"}, {"ANSI_949", "euc-kr"}, {"ANSI_950", "big5"},
        {"ANSI_65001", "utf-8"}, {"UTF8", "utf-8"},         {"UTF-8", "utf-8"}};
    for (int n = 1250; n <= 1258; ++n) t["ANSI_" + std::to_string(n)] = "windows-" + std::to_string(n);
    return t;
  }();
  return table;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// A line holding only the group code (blanks around, leading zeros allowed).
bool codeLine(std::string_view line, char code) {
  line = trimBlanks(line);
  while (line.size() > 1 && line.front() == '0') line.remove_prefix(1);
  return line.size() == 1 && line[0] == code;
}

bool variableLine(std::string_view line, std::string_view name) {
  if (line.size() < name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(line[i])) != name[i]) return false;
  return trimBlanks(line.substr(name.size())).empty();
}

// The lines of the file's head, carriage returns removed.
std::vector<std::string> headLines(std::string_view bytes) {
  std::vector<std::string> lines(1);
  for (char c : bytes.substr(0, SNIFF_BYTES)) {
    if (c == '\r') continue;
    if (c == '\n')
      lines.emplace_back();
    else
      lines.back() += c;
  }
  return lines;
}

// The value of a header variable in the head (9, name, code, value), its
// ASCII letters upper-cased, its bytes read one character each.
std::optional<std::string> headerValue(const std::vector<std::string>& lines, std::string_view name,
                                       char code) {
  for (size_t i = 0; i + 3 < lines.size(); ++i) {
    if (!codeLine(lines[i], '9') || !variableLine(lines[i + 1], name) || !codeLine(lines[i + 2], code))
      continue;
    std::string v;
    for (unsigned char c : trimBlanks(lines[i + 3])) {
      if (c < 0x80) {
        v += static_cast<char>(std::toupper(c));
      } else {
        v += static_cast<char>(0xC0 | c >> 6);
        v += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return v;
  }
  return std::nullopt;
}

// "AC" and four digits from AC1021 on.
bool writesUtf8(const std::string& version) {
  return version.size() == FIRST_UTF8_VERSION.size() && version.compare(0, 2, "AC") == 0 &&
         std::all_of(version.begin() + 2, version.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         version >= FIRST_UTF8_VERSION;
}

bool allAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

DxfTextEncoding dxfTextEncoding(std::string_view bytes) {
  const auto lines = headLines(bytes);
  const auto version = headerValue(lines, "$ACADVER", '1');
  if (version && writesUtf8(*version)) return {"utf-8", "UTF-8"};
  if (allAscii(bytes)) return {"", "UTF-8"};
  const auto codePage = headerValue(lines, "$DWGCODEPAGE", '3');
  if (!codePage) return {"utf-8", "UTF-8"};
  if (const auto it = codePages().find(*codePage); it != codePages().end()) return {it->second, *codePage};
  if (validUtf8(bytes)) return {"utf-8", "UTF-8"};
  throw GeometryError("不支持 DXF 文本编码 " + shownName(*codePage) +
                      "；请另存为 UTF-8 或已支持的 ANSI 编码");
}

}  // namespace sm::sheet
