// The built-in device-program profiles and the check of user-defined ones.
#include <cctype>

#include "sheetmetal/machine/postprocessors.hpp"

namespace sm::machine {
namespace {

// Refusal messages of the custom-profile check: the first three come from customProfile for the
// object, its name and its header array, and the last two from customCommand for each command
// line.
const char* const CUSTOM_NOT_OBJECT = "自定义后处理必须为JSON对象";
const char* const CUSTOM_NAME = "自定义后处理名称须为1至80字符";
const char* const CUSTOM_HEADER = "初始化指令须为最多20行的数组";
const char* const CUSTOM_SINGLE_LINE = "自定义指令必须为单行文本";
const char* const CUSTOM_GRAMMAR = "自定义指令仅支持M/T/S及G4停留，不能改变坐标、单位或插入运动";

// The name limit is checked by jsLength on the trimmed name, the command limit on the raw
// untrimmed text, and the header limit on the number of lines.
constexpr size_t PROFILE_NAME_MAX = 80;
constexpr size_t HEADER_MAX = 20;
constexpr size_t COMMAND_MAX = 160;

// A tab separates words; any other control character (CR, LF, NUL, DEL...)
// would split or corrupt a line of the CR LF program.
bool hasControlCharacter(const std::string& s) {
  for (unsigned char c : s)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return true;
  // C1 controls U+0080..U+009F are C2 80..C2 9F in UTF-8.
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) == 0xc2 && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(s[i + 1]) <= 0x9f)
      return true;
  return false;
}

// Each byte goes to std::toupper as an unsigned char, so bytes above 0x7F are never passed as
// negative values; the caller upper-cases a whole command, so "m3 s1" is stored as "M3 S1".
std::string upperAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Splits on spaces and tabs, and a run of separators makes no empty word: "M3 \t S1" gives
// {"M3","S1"}, and a blank text gives an empty list.
std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == ' ' || c == '\t') {
      if (!cur.empty()) out.push_back(cur), cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// At least one character must follow `from` and all of them must be digits: with from 1, "M" gives
// false and "M03" gives true.
bool digitsOnly(const std::string& s, size_t from) {
  if (from >= s.size()) return false;
  for (size_t i = from; i < s.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// Digits with an optional fraction: 12, 12.5, .5, 12.
bool decimalFrom(const std::string& s, size_t from) {
  // Digits on both sides of the point count together: ".5" ends with digits 1 and i at the end, so
  // true; "." has no digits, so false; "1e3" stops at 'e', so false.
  size_t digits = 0, i = from;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  return digits > 0 && i == s.size();
}

// The first word of a command must be a G4/G04 dwell, M or T with digits, or S with a decimal:
// "M3", "T1" and "S1.5" pass, while "G1" and a bare "M" fail. The word is compared in upper case
// because the command was upper-cased first.
bool lifecycleWord(const std::string& w) {
  if (w == "G4" || w == "G04") return true;
  if (w.empty()) return false;
  if (w[0] == 'M' || w[0] == 'T') return digitsOnly(w, 1);
  if (w[0] == 'S') return decimalFrom(w, 1);
  return false;
}

// Every word after the first needs a P, S, T or F letter, an optional sign and a decimal: "P0.5"
// and "S-1" pass, but "X10" fails, so no coordinate word can pass.
bool parameterWord(const std::string& w) {
  if (w.empty() || std::string("PSTF").find(w[0]) == std::string::npos) return false;
  const size_t from = (w.size() > 1 && (w[1] == '+' || w[1] == '-')) ? 2 : 1;
  return decimalFrom(w, from);
}

// Length and control characters are checked on the raw text before trimming. The upper-cased
// trimmed text is both checked and returned. A blank string leaves no words and fails the grammar
// check, and a non-string fails the single-line check.
std::string customCommand(const Json& value) {
  if (!value.is_string()) throw MachineError(CUSTOM_SINGLE_LINE);
  const std::string raw = value.get<std::string>();
  if (jsLength(raw) > COMMAND_MAX || hasControlCharacter(raw)) throw MachineError(CUSTOM_SINGLE_LINE);
  const std::string command = upperAscii(jsTrim(raw));
  const std::vector<std::string> w = words(command);
  bool ok = !w.empty() && lifecycleWord(w[0]);
  for (size_t i = 1; ok && i < w.size(); ++i) ok = parameterWord(w[i]);
  if (!ok) throw MachineError(CUSTOM_GRAMMAR);
  return command;
}

// A missing key gives a null Json, which then fails the caller's type check, so an absent field is
// refused with that field's own message.
Json member(const Json& obj, const char* key) { return obj.contains(key) ? obj[key] : Json(); }

}  // namespace

// Built once on first call as a function-local static; builtinProfile hands out pointers into this
// table, which stay valid for the rest of the program.
const std::vector<BuiltinProfile>& builtinProfiles() {
  static const std::vector<BuiltinProfile> table = {
      {"plasma-generic", {"通用等离子 XY（M3/M5）", "plasma", "", "M3", "M5", {"G21", "G90", "G17"}, "M30"}},
      {"plasma-cam-std",
       {"常用标准（四角原点可选 · 相对）", "plasma", "cam-std", "M04", "M03", {"G71", "G91"}, "M30"}},
      {"plasma-fangling-f2100",
       {"方菱 F2100B / ARCBRO Scout-II",
        "plasma",
        "",
        "M07",
        "M08",
        {"G21", "G90", "G40", "G92 X0 Y0"},
        "M02"}},
      {"plasma-qtplasmac",
       {"LinuxCNC QtPlasmaC（机端选材）",
        "plasma",
        "",
        "M3 $0 S1",
        "M5 $0",
        {"G21", "G40", "G49", "G64 P0.1", "G80", "G90", "G92.1", "G94", "G97", "G17"},
        "M2"}},
      {"plasma-hypertherm",
       {"Hypertherm EDGE Connect EIA 基础轮廓",
        "plasma",
        "",
        "M07",
        "M08",
        {"G21", "G90", "G40", "G84"},
        "M02"}},
      {"laser-generic",
       {"通用激光 XY（M3/M5、S功率）", "laser", "", "M3", "M5", {"G21", "G90", "G17"}, "M30"}},
  };
  return table;
}

// A linear search by id that returns the first match, or nullptr for an unknown id.
const PostprocessorProfile* builtinProfile(const std::string& id) {
  for (const auto& b : builtinProfiles())
    if (b.id == id) return &b.profile;
  return nullptr;
}

// The checks run in order: object, name, header array, then each header line, on, off and end; the
// first failure throws. The name is stored trimmed, and an empty header array is accepted.
PostprocessorProfile customProfile(const Json& value) {
  if (!value.is_object()) throw MachineError(CUSTOM_NOT_OBJECT);
  const Json name = member(value, "name");
  if (!name.is_string()) throw MachineError(CUSTOM_NAME);
  const std::string trimmed = jsTrim(name.get<std::string>());
  if (trimmed.empty() || jsLength(trimmed) > PROFILE_NAME_MAX) throw MachineError(CUSTOM_NAME);
  const Json header = member(value, "header");
  if (!header.is_array() || header.size() > HEADER_MAX) throw MachineError(CUSTOM_HEADER);
  PostprocessorProfile p;
  p.name = trimmed;
  for (const Json& line : header) p.header.push_back(customCommand(line));
  p.on = customCommand(member(value, "on"));
  p.off = customCommand(member(value, "off"));
  p.end = customCommand(member(value, "end"));
  return p;
}

}  // namespace sm::machine
