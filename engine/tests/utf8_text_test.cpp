// UTF-8 checks skip ASCII eight bytes at a time: a sequence must be judged
// the same wherever it falls against those steps.
#include "sheetmetal/utf8_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Text, EverySequenceJudgedAtEveryOffset) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {{"\xe4\xb8\xad", true},
                        {"\xf0\x9f\x98\x80", true},
                        {"\xc3\xa9", true},
                        {"\xff", false},
                        {"\x80", false},
                        {"\xc0\xaf", false},
                        {"\xed\xa0\x80", false},
                        {"\xe4\xb8", false},
                        {"\xf4\x90\x80\x80", false},
                        {"\xe4\x41\xad", false}};
  for (const Case& c : cases)
    for (size_t before = 0; before <= 17; ++before)
      for (size_t after : {0, 1, 7, 8, 9}) {
        const std::string text = std::string(before, 'a') + c.bytes + std::string(after, 'z');
        EXPECT_EQ(sm::isUtf8(text), c.valid) << before << " " << after << " " << c.bytes;
        // Cut short at the end, a longer sequence is never whole.
        if (after == 0 && c.bytes.size() > 1)
          EXPECT_FALSE(sm::isUtf8(text.substr(0, text.size() - 1))) << before << " " << c.bytes;
      }
  EXPECT_TRUE(sm::isUtf8(std::string(1000, 'x')));
  EXPECT_TRUE(sm::isUtf8(""));
}

}  // namespace
