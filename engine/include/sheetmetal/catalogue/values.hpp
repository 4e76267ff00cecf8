// The texts the user typed, keyed by field id, and the accessors through which
// every run step reads them. A request carries only what the page passes in:
// the component's own texts, the unit and the machining mode.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "sheetmetal/user_error.hpp"

namespace sm::catalogue {

using Vals = std::map<std::string, std::string>;  // absent = never stored

inline constexpr int UNIT_CM = 0;
inline constexpr int UNIT_MM = 1;

// Every refusal of a page or run step: one complete user-facing sentence.
struct CatalogueError : UserError {
  using UserError::UserError;
};

// Thrown by cnt for a fractional count; the page maps it to its own pair.
inline constexpr const char* COUNT_NOT_INTEGER = "数量必须填整数";
struct CountError : CatalogueError {
  CountError() : CatalogueError(COUNT_NOT_INTEGER) {}
};

// Decimal text with optional sign, fraction and exponent, surrounding blanks
// ignored; anything else (empty, hex, "Infinity", trailing junk) is nullopt.
std::optional<double> parseNumber(const std::string& text);

// JavaScript white space (ASCII blanks, no-break and ideographic spaces, ...).
bool isJsSpaceAt(const std::string& s, size_t i, size_t* len);
std::string trimJs(const std::string& s);

struct Request {
  Vals vals;
  int unit = UNIT_CM;
  std::string machining = "MANUAL";

  const std::string* stored(const std::string& id) const;
  double val(const std::string& id, double def) const;
  std::string raw(const std::string& id, const std::string& def) const;
  double cnt(const std::string& id, double def) const;  // throws CountError
  std::string sv(const std::string& id, const std::string& def) const;
  bool isAuto() const { return machining == "AUTO"; }
  const char* unitName() const { return unit == UNIT_MM ? "mm" : "cm"; }
  // fmt with the unit's default decimals: 2 in centimetres, 1 in millimetres.
  std::string fmt(double v) const;
  // Fixed physical sizes are given in millimetres and divided by this.
  double mmScale() const { return unit == UNIT_MM ? 1.0 : 10.0; }
};

// JavaScript toFixed with the page's rules: "—" for a non-finite value and
// no minus sign on a zero result.
std::string fmt(double v, int dp);
// A number as the page's string concatenation writes it (String(x)).
std::string plain(double v);

}  // namespace sm::catalogue
