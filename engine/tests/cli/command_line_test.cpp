// The command line as a user meets it: every refusal is one of our sentences
// with exit status 2 (bad command line) or 1 (refused input), never a crash
// and never a library's text.
#include <gtest/gtest.h>

#include <fstream>

#include "cli_run.hpp"
#include "sheetmetal/machine/project_file.hpp"

namespace {

using sm::cli::test::Outcome;
using sm::cli::test::runCli;
using sm::cli::test::TempFolder;

// The exact refusal sentence, newline included, that must open the output when an argument is not
// valid UTF-8. It is compared as a prefix, so a usage line may follow it.
const std::string NOT_UTF8_ARG = "命令行参数不是有效的 UTF-8 文本\n";

// The expected refusal for a number that fails strict reading. It names the option or verb and
// echoes the text exactly as given, so badNumber("--gap", "1,5") expects "1,5" back unchanged.
std::string badNumber(const std::string& option, const std::string& text) {
  return "命令行参数 " + option + " 须为有效范围内的数字：" + text + "\n";
}

// The unnamed stream flushes and closes at the end of the statement, so the bytes are on disk
// before the next line reads or resizes the file.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(CommandLine, BadNumbersAndBytesAreRefusedWithStatus2) {
  TempFolder dir;
  const std::string project = dir.file("p.json");
  // A real three-part project, so the nest cases fail on their numbers and not on a missing file.
  // The redirect sends both streams into the file, which only works because a successful duct-set
  // prints nothing on stderr.
  ASSERT_EQ(runCli({"duct-set", "3"}, "> " + project + " 2>&1").status, 0);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  std::vector<Case> cases;
  // Each text is tried for both --gap and --margin: not-a-number, the infinities, hexadecimal, an
  // exponent out of range, empty, a comma decimal, a leading space, a cut-off exponent and a
  // negative value.
  for (const char* v : {"nan", "inf", "-inf", "0x10", "1e20", "", "1,5", " 1", "1e", "-1"}) {
    cases.push_back({{"nest", project, "--gap", v}, badNumber("--gap", v)});
    cases.push_back({{"nest", project, "--margin", v}, badNumber("--margin", v)});
  }
  // A sheet is two numbers joined by x. "0x100" is refused like hexadecimal, and "100x" lacks its
  // second number.
  for (const char* v : {"nanxnan", "infx100", "100xinf", "0x100", "100x", "1e20x5"})
    cases.push_back({{"nest", project, "--sheet", v}, badNumber("--sheet", v)});
  cases.push_back({{"nest", project, "--rotations", "0,nan"}, badNumber("--rotations", "0,nan")});
  // Lane lists refuse a non-number, an empty list, an empty entry between commas and a hexadecimal
  // entry.
  for (const char* v : {"0,nan", "", "1,,2", "0x1"})
    cases.push_back({{"nest", project, "--lanes", v}, badNumber("--lanes", v)});
  for (const char* v : {"nan", "0x10", "inf"}) {
    cases.push_back({{"program", "t1", "--kerf", v}, badNumber("--kerf", v)});
    cases.push_back({{"trial", "t1", "--speed", v}, badNumber("--speed", v)});
    cases.push_back({{"figure", "t1", "--tau", v}, badNumber("--tau", v)});
    // Verbs that take their number as a positional argument are named in the sentence where an
    // option would be.
    cases.push_back({{"duct-set", v}, badNumber("duct-set", v)});
    cases.push_back({{"number", v}, badNumber("number", v)});
  }
  // A piece count must be whole, so a plain, finite 2.5 is still refused.
  cases.push_back({{"duct-set", "2.5"}, badNumber("duct-set", "2.5")});
  for (const std::string& verb :
       {"run", "fields", "figure", "dxf", "svg", "program", "machine-paths", "trial"}) {
    // The byte 0xFF never occurs in UTF-8. Both a component value and an option value must
    // therefore trip the same check in every listed verb.
    cases.push_back({{verb, "t1", "t1_Cm=\xFF"}, NOT_UTF8_ARG});
    cases.push_back({{verb, "t1", "--unit", "\xFF"}, NOT_UTF8_ARG});
  }
  // 0xC3 opens a two-byte sequence, but "(" is not a continuation byte.
  cases.push_back({{"check-layout", "bad\xC3("}, NOT_UTF8_ARG});
  for (const auto& c : cases) {
    const Outcome o = runCli(c.args);
    EXPECT_EQ(o.status, 2) << c.args[0] << " " << c.args.back();
    // The machine verbs follow the sentence with their usage line.
    EXPECT_EQ(o.out.substr(0, c.message.size()), c.message) << c.args[0] << " " << c.args.back();
    // Whatever follows the sentence must begin with the 7 characters "usage: ". A verb that prints
    // only the sentence passes this test, because nothing follows it.
    if (o.out.size() > c.message.size()) EXPECT_EQ(o.out.substr(c.message.size(), 7), "usage: ") << o.out;
  }
}

TEST(CommandLine, StrictNumbersStillReadEveryPlainForm) {
  // Each plain form is read and printed back in its shortest form. For example, "+3" prints 3,
  // ".25" prints 0.25, "5." prints 5, "1e3" prints 1000 and "-0" prints 0.
  const Outcome o = runCli({"number", "12", "-0.5", "+3", ".25", "5.", "1e3", "1E-7", "-0"}, "2>&1");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "12\n-0.5\n3\n0.25\n5\n1000\n1e-7\n0\n");
}

// The component's texts reach the drawing (they were read from a destroyed
// temporary before: a crash natively, the default drawing in WebAssembly).
TEST(CommandLine, ComponentTextsReachEveryExport) {
  // Each export runs twice, with and without t1_Cm=600, with stderr discarded. Different output
  // shows the given value reached the drawing.
  for (const std::string& verb : {"dxf", "svg", "program", "machine-paths", "trial"}) {
    const Outcome given = runCli({verb, "t1", "--unit", "mm", "t1_Cm=600"}, "2>/dev/null");
    const Outcome plain = runCli({verb, "t1", "--unit", "mm"}, "2>/dev/null");
    EXPECT_EQ(given.status, 0) << verb;
    EXPECT_EQ(plain.status, 0) << verb;
    EXPECT_FALSE(given.out.empty()) << verb;
    EXPECT_NE(given.out, plain.out) << verb;
  }
  // The same check through the call entry. The value is passed as a JSON string, and the answer
  // must report ok.
  const Outcome h2 = runCli({"call", "sheet.componentDxf", R"({"k":"h2","vals":{"h2_v":"150"},"unit":"mm"})"},
                            "2>/dev/null");
  const Outcome h2Plain = runCli({"call", "sheet.componentDxf", R"({"k":"h2","unit":"mm"})"}, "2>/dev/null");
  EXPECT_EQ(h2.status, 0);
  EXPECT_NE(h2.out.find("\"ok\":true"), std::string::npos);
  EXPECT_NE(h2.out, h2Plain.out);
}

TEST(CommandLine, DamagedAndOversizeProjectsAreRefusedBeforeReading) {
  TempFolder dir;
  const std::string good = dir.file("good.json"), bad = dir.file("bad.json"), big = dir.file("big.json");
  ASSERT_EQ(runCli({"duct-set", "2"}, "> " + good + " 2>/dev/null").status, 0);
  std::ifstream in(good, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The undecodable note goes just before the "format" key. The file stays well-formed JSON apart
  // from its encoding, so only the UTF-8 check can refuse it.
  text.insert(text.find("\"format\""), "\"note\": \"\xFF\",\n  ");
  writeFile(bad, text);
  // A sparse file: its size is refused before a byte of it is read.
  writeFile(big, "");
  // One byte over the limit is the smallest size that must be refused.
  std::filesystem::resize_file(big, sm::nesting::MAX_PROJECT_BYTES + 1);
  const std::string notUtf8 = sm::nesting::PROJECT_NOT_UTF8, tooLarge = sm::nesting::PROJECT_TOO_LARGE;
  struct Case {
    std::vector<std::string> args;
    std::string sentence;
  };
  const Case cases[] = {
      {{"check-layout", bad}, notUtf8},
      {{"nest", bad}, notUtf8},
      {{"program", "--layout", bad}, notUtf8},
      {{"check-layout", big}, tooLarge},
      {{"nest", big}, tooLarge},
      {{"program", "--layout", big}, tooLarge},
      {{"machine-paths", "--layout", big}, tooLarge},
  };
  for (const auto& c : cases) {
    const Outcome o = runCli(c.args);
    // Refused input exits with 1, against 2 for a bad command line. The sentence is searched for
    // anywhere, not only as a prefix.
    EXPECT_EQ(o.status, 1) << c.args[0] << " " << c.args.back();
    EXPECT_NE(o.out.find(c.sentence), std::string::npos) << o.out;
  }
}

// The product's own parts pass its own machine step: a set of every fixed
// piece, nested, checked and written as a program.
TEST(CommandLine, DuctSetGoesThroughTheMachineStep) {
  TempFolder dir;
  const std::string set = dir.file("set.json"), nested = dir.file("nested.json");
  ASSERT_EQ(runCli({"duct-set", "12"}, "> " + set + " 2>/dev/null").status, 0);
  ASSERT_EQ(runCli({"nest", set, "--gap", "2"}, "> " + nested + " 2>/dev/null").status, 0);
  EXPECT_EQ(runCli({"check-layout", nested}).status, 0);
  const Outcome program =
      runCli({"program", "--layout", nested, "--post", "plasma-generic"}, "2>&1 >/dev/null");
  EXPECT_EQ(program.status, 0) << program.out;
  EXPECT_EQ(program.out, "");
}

}  // namespace
