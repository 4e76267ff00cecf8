#include "sheetmetal/documents/work_order_number.hpp"

#include <algorithm>
#include <optional>

namespace sm::documents {
namespace {

// Longer sequences are recorded as used but never counted, so they cannot overflow.
constexpr std::size_t MAX_SEQUENCE_DIGITS = 15;

bool allDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string numberOf(const std::string& day, long long seq) {
  std::string digits = std::to_string(seq);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return "OV-" + day + "-" + digits;
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// The sequence of a number of this day's form: "OV-" + day + "-" + three or more digits.
std::optional<long long> sequenceOfDay(const std::string& number, const std::string& day) {
  const std::string prefix = "OV-" + day + "-";
  if (day.size() != 6 || !allDigits(day) || number.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const std::string digits = number.substr(prefix.size());
  if (digits.size() < 3 || digits.size() > MAX_SEQUENCE_DIGITS || !allDigits(digits)) return std::nullopt;
  return std::stoll(digits);
}

}  // namespace

WorkOrderCounter counterOfDay(const WorkOrderCounter& stored, const std::string& day) {
  if (stored.d != day) return WorkOrderCounter{day, 0, {}};
  WorkOrderCounter c = stored;
  c.n = std::max(0LL, c.n);
  return c;
}

// Numbers already used (typed in by hand, say) are skipped; past 999 the
// sequence simply grows a digit instead of repeating 999.
std::string nextNumber(const WorkOrderCounter& stored, const std::string& day) {
  const WorkOrderCounter c = counterOfDay(stored, day);
  long long seq = c.n + 1;
  while (contains(c.used, numberOf(day, seq))) ++seq;
  return numberOf(day, seq);
}

WorkOrderCounter commitNumber(const WorkOrderCounter& stored, const std::string& number, const std::string& day) {
  WorkOrderCounter c = counterOfDay(stored, day);
  if (c.used.size() > USED_KEPT) c.used.erase(c.used.begin(), c.used.end() - USED_KEPT);
  if (!contains(c.used, number)) c.used.push_back(number);
  if (const auto seq = sequenceOfDay(number, day)) c.n = std::max(c.n, *seq);
  return c;
}

}  // namespace sm::documents
