/*
 * Classifies catalogue input fields as choice, angle, ratio, count or length, and turns each field
 * into a JSON object. Length is decided from the id alone: a fixed set of exceptions, reserved
 * suffixes and a per-part-count pattern. fieldMeasure then adds rules based on the hint and the
 * label on top of that. fieldProblem reports a field only when it has a value that does not parse
 * as a number, and inputIssue returns the first such field in declaration order. fieldJson puts
 * measure, unit hint, length flag, choices and problem into one object, so a change to the
 * classification shows up in all of those keys at once.
 */
#include "sheetmetal/catalogue/fields.hpp"

#include <regex>
#include <set>

namespace sm::catalogue {
namespace {

constexpr const char* CHOICE_PREFIX = "sel:";

// Ids that never convert on a unit switch although nothing in their name says so.
const std::set<std::string>& nonLengthFields() {
  // Ids in this set keep their value when the unit is switched. A new count or angle field needs
  // an entry here unless its id ends in one of the reserved suffixes or matches the per-part-count
  // pattern.
  static const std::set<std::string> ids = {
      "t1_n",    "t1e_n", "r1_n",     "r1_parts", "r2_parts", "r3_p",     "r3_sheets", "r5_n",     "r5_k",
      "r5_pick", "r7_g",  "r7_s",     "r7_pick",  "s1_n",     "s1_parts", "s1_ma",     "s2_parts", "s2_ma",
      "e1_n",    "e2_n",  "e2_80_Ps", "e3_nh",    "e4_nh",    "e5_ne",    "e5_nh",     "h1_n",     "h1_hn",
      "v1_fn",   "v1_ma", "v4_ma",    "v5_a1",    "v5_a2",    "v7_E",     "v7_F",      "v7_G"};
  return ids;
}

const std::set<std::string>& triangleFields() {
  // fieldProblem skips these ids, so a non-numeric value in them is never reported by inputIssue.
  static const std::set<std::string> ids = {"v7_A", "v7_B", "v7_C", "v7_E", "v7_F", "v7_G"};
  return ids;
}

bool endsWith(const std::string& s, const std::string& tail) {
  // Returns false when tail is longer than s, so the unsigned subtraction in compare is never
  // reached with a negative offset.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Per-part-count ids that hold counts, ratios or angles.
bool isPerSetNonLength(const std::string& id) {
  // regex_match has to cover the whole id. For example, "e1_24_hearts" matches, but "e1_20_P" does
  // not, because 20 is not among the listed part counts.
  static const std::regex pattern(
      "^(e1_(12|16|24|48)_(P|f|hearts|cd)|e2_(12|24|48|80)_P|h1_(10|12|15|18|20)_(N|sf))$");
  return std::regex_match(id, pattern);
}

bool isAntiSwellRatio(const std::string& id) {
  // These ids also match the pattern in isPerSetNonLength. fieldMeasure tests for a ratio before
  // it tests for length, so they get Ratio rather than Count.
  static const std::regex pattern("^e1_(12|16|24|48)_f$");
  return std::regex_match(id, pattern);
}

constexpr const char* CORNER_NOTCH_LABEL = "角豁口长";
constexpr const char* HALF_PAGE_SHORTENING = "改页数";
// Each of these words is tested as a substring of the label. CORNER_NOTCH_LABEL, by contrast, is
// compared to the label exactly.
constexpr const char* COUNT_WORDS[] = {"份数", "页数", "带数", "瓣数", "节数", "个数", "第几", "分片"};

}  // namespace

std::string Default::asText() const { return isNumber ? plain(number) : text; }

const char* measureName(Measure m) {
  switch (m) {
    case Measure::Choice:
      return "choice";
    case Measure::Angle:
      return "angle";
    case Measure::Ratio:
      return "ratio";
    case Measure::Count:
      return "count";
    case Measure::Length:
      return "length";
  }
  // Reached only for a Measure value outside the listed enumerators, which then reads as a length.
  return "length";
}

bool isLengthField(const std::string& id) {
  // The exception set is checked first, then the reserved suffixes, then the per-part-count
  // pattern. Any id that passes all three is a length.
  if (nonLengthFields().count(id)) return false;
  for (const char* tail : {"_mode", "_view", "_out", "_ends"})
    if (endsWith(id, tail)) return false;
  return !isPerSetNonLength(id);
}

// rfind starting at position 0 can only match at the start, so this is a prefix test.
bool isChoice(const FieldSpec& f) { return f.hint.rfind(CHOICE_PREFIX, 0) == 0; }

std::vector<std::string> choicesOf(const FieldSpec& f) {
  std::vector<std::string> out;
  if (!isChoice(f)) return out;
  // Each entry between commas is trimmed. For example, "sel:2,3" gives {"2","3"}, and "sel:" alone
  // gives one empty entry.
  const std::string list = f.hint.substr(std::string(CHOICE_PREFIX).size());
  size_t start = 0;
  for (;;) {
    size_t comma = list.find(',', start);
    out.push_back(trimJs(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

Measure fieldMeasure(const FieldSpec& f) {
  if (isChoice(f)) return Measure::Choice;
  // Rules apply in order: a choice beats an angle, and an angle beats a ratio or count. The count
  // words are only tried on ids that are lengths, and only when the label does not contain
  // HALF_PAGE_SHORTENING.
  if (f.label != CORNER_NOTCH_LABEL &&
      (f.hint == "度" || contains(f.label, "度数") || contains(f.label, "角")))
    return Measure::Angle;
  if (isAntiSwellRatio(f.id)) return Measure::Ratio;
  if (!isLengthField(f.id)) return Measure::Count;
  if (!contains(f.label, HALF_PAGE_SHORTENING))
    for (const char* w : COUNT_WORDS)
      if (contains(f.label, w)) return Measure::Count;
  return Measure::Length;
}

std::string measureHint(const FieldSpec& f, int unit) {
  switch (fieldMeasure(f)) {
    case Measure::Length:
      // Any unit other than UNIT_MM is shown as cm.
      return unit == UNIT_MM ? "mm" : "cm";
    case Measure::Angle:
      return "°";
    case Measure::Count:
      return "整数";
    default:
      return "";
  }
}

std::optional<std::string> fieldProblem(const FieldSpec& f, const Vals& vals) {
  // Text fields, choice fields, triangle fields and absent values never count as problems. Only a
  // value that is present and does not parse is reported.
  if (f.type == "txt" || isChoice(f) || triangleFields().count(f.id)) return std::nullopt;
  auto it = vals.find(f.id);
  if (it == vals.end()) return std::nullopt;
  if (parseNumber(it->second)) return std::nullopt;
  return f.label + "需要填写有效数字";
}

std::optional<InputIssue> inputIssue(const Fields& fields, const Vals& vals) {
  for (const auto& f : fields)
    if (auto m = fieldProblem(f, vals)) return InputIssue{f.id, *m};
  return std::nullopt;
}

nlohmann::json fieldJson(const FieldSpec& f, const Vals& vals, int unit) {
  nlohmann::json j = {{"id", f.id}, {"label", f.label}, {"hint", f.hint}};
  // def keeps the native type, while defText is always a string.
  if (f.def.isNumber)
    j["def"] = f.def.number;
  else
    j["def"] = f.def.text;
  j["defText"] = f.def.asText();
  if (!f.type.empty()) j["type"] = f.type;
  const Measure m = fieldMeasure(f);
  j["measure"] = measureName(m);
  j["unitHint"] = measureHint(f, unit);
  j["length"] = isLengthField(f.id);
  if (m == Measure::Choice) j["choices"] = choicesOf(f);
  auto problem = fieldProblem(f, vals);
  // problem is JSON null when the value is acceptable, so the key is always present.
  j["problem"] = problem ? nlohmann::json(*problem) : nlohmann::json();
  return j;
}

}  // namespace sm::catalogue
