// Stored values across a unit switch, and the values kept with records.
#pragma once

#include <string>
#include <vector>

#include "sheetmetal/catalogue/catalogue.hpp"
#include "sheetmetal/catalogue/values.hpp"

namespace sm::catalogue {

// The band-length text split into its pieces and the separators between them
// (runs of ASCII commas, full-width commas and white space), in order.
struct BandToken {
  std::string text;
  bool separator = false;
};
std::vector<BandToken> bandTokens(const std::string& text);

// A length in the other unit: multiplied, rounded to the millionth (halves
// up) and written in shortest form.
std::string convertedNumber(double v, double factor);
// Every number of a band-length text converted, the separators kept.
std::string convertBandText(const std::string& text, double factor);

// Values after switching from unit `from` to unit `to` (0 cm, 1 mm): lengths
// the user saw as defaults are made explicit first, so they keep their size.
Vals convertUnit(const Vals& vals, int from, int to);
// The same over a given page list (the catalogue's own in convertUnit).
Vals convertUnit(const Vals& vals, int from, int to, const std::vector<PageSpec>& pages);

// The component's own stored values (its mode entry and every field of every mode).
Vals valsOf(const std::string& k, const Vals& vals, int unit);
// The current values without any of component k, then k's saved entries.
Vals applySavedVals(const std::string& k, const Vals& vals, const Vals& saved);

}  // namespace sm::catalogue
