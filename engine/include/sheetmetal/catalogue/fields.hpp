// Input fields: their specification, measure, unit note and validity.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "sheetmetal/catalogue/values.hpp"

namespace sm::catalogue {

// A field default: a number, a word (choices with word options) or nothing
// (an empty text: the input starts empty).
struct Default {
  bool isNumber = false;
  double number = 0;
  std::string text;

  Default() = default;
  Default(double n) : isNumber(true), number(n) {}
  Default(int n) : isNumber(true), number(n) {}
  Default(const char* t) : text(t) {}
  Default(std::string t) : text(std::move(t)) {}

  // The default as the page writes it into text (numbers in shortest form).
  std::string asText() const;
};

struct FieldSpec {
  std::string id;
  std::string label;
  std::string hint;  // "sel:a,b,c" makes a choice and is not shown
  Default def;
  std::string type;  // "" for a number field, "txt" for free text
};
using Fields = std::vector<FieldSpec>;

enum class Measure { Choice, Angle, Ratio, Count, Length };
const char* measureName(Measure m);

bool isLengthField(const std::string& id);
Measure fieldMeasure(const FieldSpec& f);
// "cm"/"mm" for a length, "°" for an angle, "整数" for a count, else "".
std::string measureHint(const FieldSpec& f, int unit);
bool isChoice(const FieldSpec& f);
std::vector<std::string> choicesOf(const FieldSpec& f);

// Null for texts, choices, the triangle's six inputs and unstored fields;
// else the label followed by "需要填写有效数字" when the text is no number.
std::optional<std::string> fieldProblem(const FieldSpec& f, const Vals& vals);

struct InputIssue {
  std::string id;
  std::string message;
};
std::optional<InputIssue> inputIssue(const Fields& fields, const Vals& vals);

// The field as the page receives it, with its measure, note and problem.
nlohmann::json fieldJson(const FieldSpec& f, const Vals& vals, int unit);

}  // namespace sm::catalogue
