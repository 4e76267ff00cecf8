/*
 * Rescales the length values of a stored form between centimetres and millimetres, and picks or
 * merges one page's values out of a larger value map. Before rescaling, convertUnit writes each
 * length field's numeric default into any slot left empty, across every page, mode and set choice,
 * so those defaults are rescaled along with typed values. Most length fields hold one number; the
 * band field is split into number and separator runs, and only the numbers are rescaled. Converted
 * numbers are rounded to a millionth. valsOf keeps only one page's ids, and applySavedVals
 * replaces one page's ids with saved ones.
 */
#include "sheetmetal/catalogue/units.hpp"

#include <cmath>
#include <set>

#include "sheetmetal/catalogue/catalogue.hpp"
#include "sheetmetal/number_text.hpp"

namespace sm::catalogue {
namespace {

// This one length field holds a list of numbers, so it is converted token by token rather than as
// a single number.
constexpr const char* BAND_LENGTHS_ID = "r5_cs";
constexpr const char* FULL_WIDTH_COMMA = "，";
// The factor is chosen from `from` alone: a cm source multiplies by 10, and any other source
// multiplies by 0.1.
constexpr double CM_TO_MM = 10.0;
constexpr double MM_TO_CM = 0.1;
constexpr double ROUNDING = 1e6;

// Length of the separator character at i, or 0.
size_t separatorAt(const std::string& s, size_t i) {
  // A separator is an ASCII comma, a full-width comma or a JavaScript white-space character; `i`
  // must lie inside `s`.
  if (s[i] == ',') return 1;
  const std::string wide(FULL_WIDTH_COMMA);
  if (s.compare(i, wide.size(), wide) == 0) return wide.size();
  size_t len = 0;
  return isJsSpaceAt(s, i, &len) ? len : 0;
}

bool startsWith(const std::string& s, const std::string& head) { return s.rfind(head, 0) == 0; }

// A page without modes gives one empty id, so its fields are still asked for once.
std::vector<std::string> modeIds(const PageSpec& p) {
  std::vector<std::string> ids;
  for (const auto& m : p.modes) ids.push_back(m.id);
  if (ids.empty()) ids.push_back("");
  return ids;
}

// The value maps under which a page's field lists are produced: the values
// as they are, and for a per-set page one with each set chosen.
std::vector<Vals> setVariants(const PageSpec& p, const Fields& fields, const Vals& vals) {
  // The first entry is the unchanged map; each choice of the set field then adds a copy with that
  // choice written in.
  std::vector<Vals> out{vals};
  if (p.behaviour.setField.empty()) return out;
  for (const auto& f : fields)
    if (f.id == p.behaviour.setField)
      for (const auto& choice : choicesOf(f)) {
        Vals v = vals;
        v[f.id] = choice;
        out.push_back(std::move(v));
      }
  return out;
}

// Fills in defaults only for length fields that are numeric, finite and have no stored value, so a
// default is converted like a typed number instead of being read in the new unit.
void makeDefaultsExplicit(Vals& vals, int unit, const std::vector<PageSpec>& pages) {
  std::set<std::string> met;
  for (const auto& p : pages)
    for (const auto& mode : modeIds(p)) {
      auto base = fieldsFor(p, mode, Request{vals, unit, "MANUAL"});
      if (!base) continue;
      for (const auto& variant : setVariants(p, *base, vals)) {
        auto fields = fieldsFor(p, mode, Request{variant, unit, "MANUAL"});
        if (!fields) continue;
        for (const auto& f : *fields) {
          // The first time an id is met across pages, modes and variants decides it, and later
          // appearances are skipped even if their default differs.
          if (!met.insert(f.id).second) continue;
          if (isLengthField(f.id) && !vals.count(f.id) && f.def.isNumber && std::isfinite(f.def.number))
            vals[f.id] = plain(f.def.number);
        }
      }
    }
}

}  // namespace

// Splits the text into alternating maximal runs of separators and non-separators, e.g. "10, 20"
// gives "10", ", ", "20"; concatenating the tokens gives back the input.
std::vector<BandToken> bandTokens(const std::string& text) {
  std::vector<BandToken> out;
  size_t i = 0;
  while (i < text.size()) {
    const bool sep = separatorAt(text, i) > 0;
    size_t j = i;
    while (j < text.size()) {
      size_t len = separatorAt(text, j);
      if ((len > 0) != sep) break;
      // Inside a separator run the step is the separator's byte length, so a multi-byte comma or
      // space is never cut in half.
      j += sep ? len : 1;
    }
    out.push_back({text.substr(i, j - i), sep});
    i = j;
  }
  return out;
}

std::string convertedNumber(double v, double factor) {
  // Rounding to a millionth removes floating error: 0.3 cm times 10 is 3.0000000000000004 before
  // rounding and 3 after.
  const double scaled = v * factor * ROUNDING;
  // Far beyond a millionth's precision the rounding would overflow to Infinity.
  if (!std::isfinite(scaled)) return plain(v * factor);
  return plain(jsRound(scaled) / ROUNDING);
}

std::string convertBandText(const std::string& text, double factor) {
  std::string out;
  for (const auto& t : bandTokens(text)) {
    auto n = t.separator ? std::nullopt : parseNumber(t.text);
    // Tokens that are not numbers, or whose scaled value would not be finite, are copied as typed.
    out += n && std::isfinite(*n * factor) ? convertedNumber(*n, factor) : t.text;
  }
  return out;
}

Vals convertUnit(const Vals& vals, int from, int to) { return convertUnit(vals, from, to, pages()); }

Vals convertUnit(const Vals& vals, int from, int to, const std::vector<PageSpec>& pages) {
  // The same unit returns the map untouched, without filling defaults.
  if (from == to) return vals;
  const double factor = from == UNIT_CM ? CM_TO_MM : MM_TO_CM;
  Vals out = vals;
  makeDefaultsExplicit(out, from, pages);
  for (auto& [id, text] : out) {
    if (!isLengthField(id) || text.empty()) continue;
    if (id == BAND_LENGTHS_ID) {
      text = convertBandText(text, factor);
    } else if (auto n = parseNumber(text); n && std::isfinite(*n * factor)) {
      // A text whose converted value would not be finite stays as typed.
      text = convertedNumber(*n, factor);
    }
  }
  return out;
}

// Keeps the page's own mode id and every field id that any of its modes shows; an unknown page
// gives an empty map.
Vals valsOf(const std::string& k, const Vals& vals, int unit) {
  Vals out;
  const PageSpec* p = findPage(k);
  if (!p) return out;
  std::set<std::string> ids{k + "_mode"};
  for (const auto& mode : modeIds(*p))
    if (auto fields = fieldsFor(*p, mode, Request{vals, unit, "MANUAL"}))
      for (const auto& f : *fields) ids.insert(f.id);
  for (const auto& id : ids)
    if (auto it = vals.find(id); it != vals.end()) out[id] = it->second;
  return out;
}

// Takes every id outside page k from `vals` and every id of page k from `saved`, so stale values
// of k are dropped even when `saved` lacks them; page t1 also owns the t1e_ ids of its eccentric
// mode.
Vals applySavedVals(const std::string& k, const Vals& vals, const Vals& saved) {
  auto belongs = [&](const std::string& id) {
    return startsWith(id, k + "_") || (k == "t1" && startsWith(id, "t1e_"));
  };
  Vals out;
  for (const auto& [id, v] : vals)
    if (!belongs(id)) out[id] = v;
  for (const auto& [id, v] : saved)
    if (belongs(id)) out[id] = v;
  return out;
}

}  // namespace sm::catalogue
