// Work-order numbers "OV-" + yymmdd + "-" + sequence: proposed from a per-day
// counter and committed only once a file was actually saved or shared.
#pragma once

#include <string>
#include <vector>

namespace sm::documents {

struct WorkOrderCounter {
  std::string d;                  // yymmdd of the counter
  long long n = 0;                // highest committed sequence of that day
  std::vector<std::string> used;  // numbers committed, the last ones kept
};

// How many committed numbers a counter remembers before the newest.
constexpr std::size_t USED_KEPT = 300;

// The stored counter when it belongs to `day`, else a fresh one.
WorkOrderCounter counterOfDay(const WorkOrderCounter& stored, const std::string& day);
std::string nextNumber(const WorkOrderCounter& stored, const std::string& day);
WorkOrderCounter commitNumber(const WorkOrderCounter& stored, const std::string& number, const std::string& day);

}  // namespace sm::documents
