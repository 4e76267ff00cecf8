// The memory table for project files: documents of repeated tiny records at
// 1, 10 and 50 MB, read natively under /usr/bin/time -v and in WebAssembly
// (engine/tests/outside/project_memory.js). Every read answers or refuses
// with one of our sentences, within eight times the file and 64 MB.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "cli_run.hpp"
#include "sheetmetal/machine/project_file.hpp"
#include "sheetmetal/nesting/js_json.hpp"
#include "sheetmetal/utf8_text.hpp"

namespace {

using Json = nlohmann::json;
using sm::cli::test::quoted;
using sm::cli::test::runCli;
using sm::cli::test::runShell;
using sm::cli::test::TempFolder;

constexpr double MB = 1 << 20;
const std::string WASM_HALF = std::string(SM_SOURCE_DIR) + "/engine/tests/outside/project_memory.js";

struct Kind {
  const char* name;
  std::string head, record, tail;
};

const std::string PROJECT_HEAD =
    R"({"format":"zederaveda-nesting","version":2,"unit":"mm","stock":{"width":1500,"height":3000},)";

const Kind KINDS[] = {
    {"empty parts", PROJECT_HEAD + R"("parts":[)", "{},", "{}]}"},
    {"polyline points",
     PROJECT_HEAD + R"("parts":[{"id":"p","entities":[{"type":"POLYLINE","layer":"CUT","points":[)",
     R"({"x":0,"y":0},)", R"({"x":0,"y":0}]}]}]})"},
    {"numbers in an unknown member", PROJECT_HEAD + R"("parts":[],"note":[)", "0,", "0]}"},
};

std::string document(const Kind& kind, double mb) {
  const auto count = static_cast<size_t>(mb * MB - kind.head.size() - kind.tail.size()) / kind.record.size();
  std::string text = kind.head;
  text.reserve(static_cast<size_t>(mb * MB));
  for (size_t i = 0; i < count; ++i) text += kind.record;
  return text + kind.tail;
}

double bound(double bytes) { return 8 * bytes + 64 * MB; }

// Ours: Chinese, valid UTF-8, no library's English.
bool isSentence(const std::string& m) {
  bool wide = false;
  for (unsigned char c : m) wide = wide || c >= 0x80;
  return wide && sm::isUtf8(m) && m.find("std::") == std::string::npos && m.find("json") == std::string::npos;
}

// Reads every document in both builds; each peak must stay within the
// bound. Prints the table.
void readTinyRecords() {
  TempFolder dir;
  const std::string file = dir.file("tiny.json"), out = dir.file("out.json"), err = dir.file("err.txt"),
                    times = dir.file("time.txt");
  for (const Kind& kind : KINDS) {
    for (const double mb : {1.0, 10.0, 50.0}) {
      const std::string name = std::string(kind.name) + " " + std::to_string(static_cast<int>(mb)) + " MB";
      const std::string text = document(kind, mb);
      std::ofstream(file, std::ios::binary) << text;
      const double size = static_cast<double>(text.size());

      const auto native =
          runShell("/usr/bin/time -v -o " + quoted(times) + " " + quoted(SM_CLI) + " check-layout " +
                   quoted(file) + " > " + quoted(out) + " 2> " + quoted(err));
      std::ifstream timeLog(times);
      const std::string timing{std::istreambuf_iterator<char>(timeLog), std::istreambuf_iterator<char>()};
      std::smatch peak;
      ASSERT_TRUE(
          std::regex_search(timing, peak, std::regex(R"(Maximum resident set size \(kbytes\): (\d+))")))
          << name << timing;
      const double nativePeak = std::stod(peak[1]) * 1024;
      EXPECT_LE(nativePeak, bound(size)) << name << " natively";
      // An answer on the standard output, a refusal as a sentence on the error stream.
      if (native.status == 0) {
        std::ifstream printed(out);
        ASSERT_FALSE(Json::parse(printed, nullptr, false).is_discarded()) << name << " printed no answer";
      } else {
        EXPECT_EQ(native.status, 1) << name;
        std::ifstream refusal(err);
        std::string sentence;
        std::getline(refusal, sentence);
        EXPECT_TRUE(isSentence(sentence)) << name << " " << sentence.substr(0, 300);
      }

      const auto wasm = runShell("node " + quoted(WASM_HALF) + " " + quoted(file) + " 2>&1");
      const Json seen = Json::parse(wasm.out, nullptr, false);
      ASSERT_FALSE(seen.is_discarded()) << name << " " << wasm.out.substr(0, 500);
      ASSERT_FALSE(seen.contains("crashed")) << name << " " << seen["crashed"];
      EXPECT_TRUE(seen["alive"].get<bool>()) << name << ": the engine died";
      EXPECT_LE(seen["grown"].get<double>(), bound(size)) << name << " in WebAssembly";
      std::printf("%-40s native %6.1f MB  WebAssembly %6.1f MB  bound %6.1f MB  %s\n", name.c_str(),
                  nativePeak / MB, seen["grown"].get<double>() / MB, bound(size) / MB,
                  seen["ok"].get<bool>() ? "answered" : "refused");
      if (!seen["ok"].get<bool>()) EXPECT_TRUE(isSentence(seen["message"])) << name << " " << seen["message"];
      // Both builds come to the same outcome.
      EXPECT_EQ(seen["ok"].get<bool>(), native.status == 0) << name;
    }
  }
}

// Every read, answered or refused, stays within the bound in both builds.
TEST(ProjectMemory, TinyRecordsAnswerOrRefuseAliveWithinTheBound) { readTinyRecords(); }

// The program's own files need less than three times their size as a tree,
// so one of them opens at any size up to the file limit.
TEST(ProjectMemory, ProgramWrittenFilesFitTheTreeBudgetAtAnySize) {
  for (const std::string verb : {"duct-set", "flat-set"}) {
    const auto written = runCli({verb, "100"}, "2>/dev/null");
    ASSERT_EQ(written.status, 0) << verb;
    const double perByte = static_cast<double>(sm::nesting::estimatedTreeBytes(written.out)) /
                           static_cast<double>(written.out.size());
    EXPECT_LT(perByte * sm::nesting::MAX_PROJECT_BYTES,
              static_cast<double>(sm::nesting::projectTreeBudget(sm::nesting::MAX_PROJECT_BYTES)))
        << verb << ": " << perByte << " bytes of tree a byte of file";
  }
}

}  // namespace
