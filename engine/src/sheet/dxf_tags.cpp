/*
 * Reads DXF text in three layers. DxfLines prepares the text by dropping a leading byte-order
 * mark, every carriage return, and trailing white space or end-of-file marks. DxfTagReader pairs
 * each code line with the value line after it. DxfRecordReader groups those tags into records,
 * each opened by a code 0 tag. Tag values are views into the text given to the reader, so that
 * text must outlive every tag and record read from it.
 */
#include "sheet/dxf_tags.hpp"

#include <algorithm>
#include <cstring>

#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::sheet::dxf {
namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";
constexpr char DOS_EOF = '\x1A';
constexpr int MAX_CODE_DIGITS = 9;  // fits an int whatever the digits

bool asciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The UTF-8 spaces beyond ASCII that trim removes: U+00A0, U+1680,
// U+2000..200A, U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF.
bool wideSpace(std::string_view s) {
  if (s.size() == 2) return s == "\xC2\xA0";
  if (s.size() != 3) return false;
  const auto b1 = static_cast<unsigned char>(s[1]), b2 = static_cast<unsigned char>(s[2]);
  switch (static_cast<unsigned char>(s[0])) {
    case 0xE1:
      return b1 == 0x9A && b2 == 0x80;
    case 0xE2:
      return (b1 == 0x80 && (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) ||
             (b1 == 0x81 && b2 == 0x9F);
    case 0xE3:
      return b1 == 0x80 && b2 == 0x80;
    case 0xEF:
      return b1 == 0xBB && b2 == 0xBF;
    default:
      return false;
  }
}

// Length of the space that starts the text, 0 when none does.
size_t leadingSpace(std::string_view s) {
  if (s.empty()) return 0;
  // An ASCII first byte decides alone; otherwise the first two bytes, then the first three, are
  // matched as one character.
  if (static_cast<unsigned char>(s[0]) < 0x80) return asciiSpace(s[0]) ? 1 : 0;
  for (size_t n : {2, 3})
    if (s.size() >= n && wideSpace(s.substr(0, n))) return n;
  return 0;
}

size_t trailingSpace(std::string_view s) {
  if (s.empty()) return 0;
  if (static_cast<unsigned char>(s.back()) < 0x80) return asciiSpace(s.back()) ? 1 : 0;
  for (size_t n : {2, 3})
    if (s.size() >= n && wideSpace(s.substr(s.size() - n))) return n;
  return 0;
}

// Digits only; leading zeros do not count towards the length.
int codeOf(std::string_view digits) {
  // Zeros are skipped while one digit remains, so "0010" reads as 10 and "000" as 0. More than
  // MAX_CODE_DIGITS significant digits give BEYOND_KNOWN_CODES instead of overflowing.
  size_t i = 0;
  while (i + 1 < digits.size() && digits[i] == '0') ++i;
  digits.remove_prefix(i);
  if (digits.size() > MAX_CODE_DIGITS) return BEYOND_KNOWN_CODES;
  int code = 0;
  for (char c : digits) code = code * 10 + (c - '0');
  return code;
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string_view trimDxfValue(std::string_view s) {
  // Group codes come right-aligned after plain spaces.
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  // Most values start and end with a printable ASCII character.
  if (!s.empty() && static_cast<unsigned char>(s.front()) > ' ' &&
      static_cast<unsigned char>(s.back()) > ' ' && static_cast<unsigned char>(s.front()) < 0x80 &&
      static_cast<unsigned char>(s.back()) < 0x80)
    return s;
  while (size_t n = leadingSpace(s)) s.remove_prefix(n);
  while (size_t n = trailingSpace(s)) s.remove_suffix(n);
  return s;
}

DxfLines::DxfLines(std::string_view text) {
  if (text.substr(0, BOM.size()) == BOM) text.remove_prefix(BOM.size());
  // Every carriage return is dropped, not only those before a line feed. The copy is made only
  // when one is present, and text_ then views storage_.
  if (text.find('\r') != std::string_view::npos) {
    storage_.reserve(text.size());
    for (size_t from = 0; from < text.size();) {
      // When no carriage return remains, find gives npos; min clamps it so the last piece runs to
      // the end of the text.
      const size_t cr = std::min(text.find('\r', from), text.size());
      storage_.append(text.substr(from, cr - from));
      from = cr + 1;
    }
    text = storage_;
  }
  // A DOS end-of-file mark after the last line is not part of the drawing.
  auto trimEnd = [&] {
    while (size_t n = trailingSpace(text)) text.remove_suffix(n);
  };
  // Trimming and mark removal alternate until neither applies. For a text ending "EOF", line feed,
  // mark, line feed, the trim takes the final line feed, the mark goes, and the next trim takes
  // the line feed before it.
  for (trimEnd(); !text.empty() && text.back() == DOS_EOF; trimEnd()) text.remove_suffix(1);
  text_ = text;
}

// Counts line feeds plus one, so a text without any line feed, even an empty one, is one line.
size_t DxfLines::lineCount() const { return std::count(text_.begin(), text_.end(), '\n') + 1; }

std::string_view DxfLines::lastLine() const {
  const size_t nl = text_.rfind('\n');
  return nl == std::string_view::npos ? text_ : text_.substr(nl + 1);
}

std::string_view DxfTagReader::nextLine() {
  // When no line feed remains, the rest of the text is the final line and done_ blocks further
  // reads. line_ then holds the 1-based number of the line just returned.
  const void* nl = std::memchr(text_.data() + pos_, '\n', text_.size() - pos_);
  const size_t end = nl ? static_cast<const char*>(nl) - text_.data() : text_.size();
  const std::string_view line = text_.substr(pos_, end - pos_);
  if (nl) {
    pos_ = end + 1;
  } else {
    done_ = true;
  }
  ++line_;
  return line;
}

bool DxfTagReader::next(DxfTag& tag) {
  if (done_) return false;
  const std::string_view codeLine = trimDxfValue(nextLine());
  if (!allDigits(codeLine)) throw GeometryError("DXF 组码无效：第 " + std::to_string(line_) + " 行");
  // A code on the text's final line has no value line to pair with, so it is refused rather than
  // read with an empty value.
  if (done_) throw GeometryError("DXF 组码和值不成对");
  tag.code = codeOf(codeLine);
  tag.value = trimDxfValue(nextLine());
  return true;
}

const DxfTag* DxfRecord::find(int code) const {
  for (const DxfTag& t : tags)
    if (t.code == code) return &t;
  return nullptr;
}

bool DxfRecordReader::next(DxfRecord& record) {
  // The first call skips every tag up to the first code 0 one. That tag, like each one that later
  // ends a record, waits in pending_ as the opener of the next record.
  if (!started_) {
    started_ = true;
    do {
      ended_ = !tags_.next(pending_);
    } while (!ended_ && pending_.code != 0);
  }
  if (ended_) return false;
  record.type = upperCaseType(pending_.value);
  record.tags.clear();
  while (!(ended_ = !tags_.next(pending_)) && pending_.code != 0) record.tags.push_back(pending_);
  return true;
}

std::string upperCaseType(std::string_view s) {
  // Types are nearly always written in capitals already.
  if (std::all_of(s.begin(), s.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80 && !(c >= 'a' && c <= 'z'); }))
    return std::string(s);
  // The type is rebuilt byte by byte. ASCII lower case moves down by 32, and the listed two-byte
  // letters take their upper-case bytes. Any other byte, including a lead byte at the very end
  // (next is then 0), is copied unchanged, so "Line" becomes "LINE".
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const auto next = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
    if (c >= 'a' && c <= 'z') {
      out.push_back(static_cast<char>(c - 32));
    } else if (c == 0xC3 && next >= 0xA0 && next <= 0xBE && next != 0xB7) {
      out += {'\xC3', static_cast<char>(next - 0x20)};  // à..þ
      ++i;
    } else if (c == 0xC3 && next == 0x9F) {
      out += "SS";  // ß
      ++i;
    } else if (c == 0xC3 && next == 0xBF) {
      out += "\xC5\xB8";  // ÿ -> Ÿ
      ++i;
    } else if (c == 0xC2 && next == 0xB5) {
      out += "\xCE\x9C";  // µ -> Μ
      ++i;
    } else if (c == 0xC4 && next == 0xB1) {
      out.push_back('I');  // dotless ı
      ++i;
    } else if (c == 0xC5 && next == 0xBF) {
      out.push_back('S');  // long ſ
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace sm::sheet::dxf
