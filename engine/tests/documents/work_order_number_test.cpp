// Work-order numbers: proposals skip used numbers, commits count only this
// day's own numbers, and the sequence keeps growing past 999.
#include "sheetmetal/documents/work_order_number.hpp"

#include <gtest/gtest.h>

namespace sm::documents {
namespace {

// The six-digit day key that appears between "OV-" and the sequence in every number.
const std::string TODAY = "261213";

// Counter fields are day, last sequence n and used numbers. The proposal is n + 1 padded to at
// least three digits, skipping any used number. A counter from another day, or a negative n,
// counts as zero. For example, n = 98 with 099 and 100 used gives 101.
TEST(WorkOrderNumber, ProposesTheNextFreeNumberOfTheDay) {
  const struct {
    const char* what;
    WorkOrderCounter counter;
    std::string next;
  } cases[] = {
      {"fresh day", {}, "OV-261213-001"},
      {"today's 002 already used", {TODAY, 1, {"OV-261213-002"}}, "OV-261213-003"},
      {"yesterday's counter", {"261212", 7, {"OV-261213-001"}}, "OV-261213-001"},
      {"negative n", {TODAY, -4, {}}, "OV-261213-001"},
      {"past 999", {TODAY, 999, {}}, "OV-261213-1000"},
      {"1000 typed in earlier", {TODAY, 999, {"OV-261213-1000"}}, "OV-261213-1001"},
      {"98 then used 099 and 100", {TODAY, 98, {"OV-261213-099", "OV-261213-100"}}, "OV-261213-101"},
  };
  for (const auto& c : cases) EXPECT_EQ(nextNumber(c.counter, TODAY), c.next) << c.what;
}

// A commit always sets the day to today and records the number. n rises only for a number with
// today's prefix and a sequence of three or more digits that is above n.
TEST(WorkOrderNumber, CommitRaisesTheCounterOnlyForThisDaysNumbers) {
  const struct {
    const char* what;
    WorkOrderCounter counter;
    std::string number;
    long long n;
  } cases[] = {
      {"first of the day", {}, "OV-261213-001", 1},
      {"a lower number keeps n", {TODAY, 5, {}}, "OV-261213-002", 5},
      {"typed text", {TODAY, 5, {}}, "管线A-17", 5},
      {"yesterday's number", {TODAY, 5, {}}, "OV-261212-009", 5},
      {"two digits only", {TODAY, 5, {}}, "OV-261213-09", 5},
      {"four digits count", {TODAY, 999, {}}, "OV-261213-1000", 1000},
      {"overlong sequence is only recorded", {TODAY, 3, {}}, "OV-261213-12345678901234567890", 3},
      {"counter of yesterday restarts", {"261212", 40, {"OV-261212-040"}}, "OV-261213-001", 1},
  };
  for (const auto& c : cases) {
    const WorkOrderCounter after = commitNumber(c.counter, c.number, TODAY);
    EXPECT_EQ(after.d, TODAY) << c.what;
    EXPECT_EQ(after.n, c.n) << c.what;
    ASSERT_FALSE(after.used.empty()) << c.what;
    EXPECT_EQ(after.used.back(), c.number) << c.what;
  }
  // A counter from another day starts over, so its used list is dropped and only the new entry
  // remains.
  EXPECT_EQ(commitNumber({"261212", 40, {"OV-261212-040"}}, "x", TODAY).used, std::vector<std::string>{"x"});
}

// From 998, four commit rounds in a row give 999, 1000, 1001 and 1002. The width grows past three
// digits and the counter follows it.
TEST(WorkOrderNumber, NumbersPast999NeverRepeat) {
  WorkOrderCounter c{TODAY, 998, {}};
  std::vector<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    const std::string next = nextNumber(c, TODAY);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), next), 0) << next;
    seen.push_back(next);
    c = commitNumber(c, next, TODAY);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"OV-261213-999", "OV-261213-1000", "OV-261213-1001", "OV-261213-1002"}));
}

// The used list is trimmed to its newest 300 entries before the new number is appended. Committing
// an entry already present trims to 300 and appends nothing, so the size goes from 301 to 300.
TEST(WorkOrderNumber, UsedListKeepsTheLast300AndTheNewest) {
  WorkOrderCounter c{TODAY, 0, {}};
  for (int i = 1; i <= 305; ++i) c.used.push_back("typed-" + std::to_string(i));
  const WorkOrderCounter after = commitNumber(c, "OV-261213-001", TODAY);
  // The 305 old entries are cut to typed-6 through typed-305, and the new number makes 301.
  ASSERT_EQ(after.used.size(), 301u);
  EXPECT_EQ(after.used.front(), "typed-6");
  EXPECT_EQ(after.used[299], "typed-305");
  EXPECT_EQ(after.used.back(), "OV-261213-001");
  // A number already in the list is not added twice.
  EXPECT_EQ(commitNumber(after, "typed-305", TODAY).used.size(), 300u);
}

}  // namespace
}  // namespace sm::documents
