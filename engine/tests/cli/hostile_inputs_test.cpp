// Every verb that reads a project or a drawing, run as a process on hostile
// files: each is refused with exit status 1 and one of our sentences, never a
// signal, within 10 s and within eight times the file (plus the program's own
// room) in memory, measured by /usr/bin/time -v and enforced by prlimit --as.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "cli_input.hpp"
#include "cli_run.hpp"
#include "sheetmetal/machine/project_file.hpp"
#include "sheetmetal/nesting/nesting_layout.hpp"
#include "sheetmetal/sheet/geometry_core.hpp"
#include "sheetmetal/utf8_text.hpp"

namespace {

using sm::cli::test::Outcome;
using sm::cli::test::quoted;
using sm::cli::test::runCli;
using sm::cli::test::runShell;
using sm::cli::test::TempFolder;
namespace nesting = sm::nesting;

constexpr double MB = 1 << 20;
// What the program takes before it reads anything: its threads' stacks and
// the allocator's arenas are address space, not the file's.
constexpr double OWN_ROOM = 256 * MB;
constexpr int SECONDS = 10;

const std::string NOT_JSON = "排版工程不是有效JSON";
const std::string BAD_FORMAT = "不支持的排版工程格式或版本";
const std::string BAD_STOCK = "排版工程板材尺寸无效";
const std::string ANY = "";  // any sentence of ours

// The verbs that read a file, as argument lists around it.
const std::map<std::string, std::vector<std::string>> VERBS = {
    {"nest", {"nest", "@"}},
    {"check-layout", {"check-layout", "@"}},
    {"program", {"program", "--layout", "@"}},
    {"machine-paths", {"machine-paths", "--layout", "@"}},
    {"trial", {"trial", "--layout", "@"}},
    {"paths", {"paths", "@"}},
    {"read-dxf", {"read-dxf", "@"}},
};
const std::vector<std::string> PROJECT_VERBS = {"nest", "check-layout", "program", "machine-paths", "trial"};

struct Input {
  std::string name;
  std::string bytes;                           // the file, or empty with `sparse`
  size_t sparse = 0;                           // a file of this many zero bytes, never written out
  std::map<std::string, std::string> refusal;  // verb -> its sentence (ANY: any of ours)
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::string utf16le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) out += c, out += '\0';
  return out;
}

// The same sentence for every project verb.
std::map<std::string, std::string> forProjects(const std::string& sentence,
                                               std::map<std::string, std::string> more = {}) {
  for (const auto& v : PROJECT_VERBS) more.emplace(v, sentence);
  return more;
}

std::vector<Input> inputs(const std::string& project, const std::string& dxf) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string layout = R"({"placed":[{"id":"p","entities":[]}]})";
  const std::string stock = "\"width\": 1500";
  return {
      {"100,000 nested arrays", deep, 0,
       forProjects(nesting::PROJECT_TOO_DEEP, {{"paths", nesting::PROJECT_TOO_DEEP}, {"read-dxf", ANY}})},
      {"100 MB", "", 100u << 20,
       forProjects(nesting::PROJECT_TOO_LARGE, {{"paths", nesting::PROJECT_TOO_LARGE}})},
      {"sheet NaN", replaced(project, stock, "\"width\": NaN"), 0,
       forProjects(NOT_JSON, {{"paths", NOT_JSON}})},
      {"sheet Infinity", replaced(project, stock, "\"width\": Infinity"), 0,
       forProjects(NOT_JSON, {{"paths", NOT_JSON}})},
      {"sheet 1e400", replaced(project, stock, "\"width\": 1e400"), 0, forProjects(BAD_STOCK)},
      {"sheet 1e308",
       replaced(project, stock, "\"width\": 1e308"),
       0,
       {{"nest", sm::sheet::COORD_RANGE_ERROR}}},
      {"sheet 1e12",
       replaced(project, stock, "\"width\": 1e12"),
       0,
       {{"nest", sm::sheet::COORD_RANGE_ERROR}}},
      {"gap 1e308",
       replaced(project, "\"gap\": 0", "\"gap\": 1e308"),
       0,
       {{"nest", sm::sheet::COORD_RANGE_ERROR}}},
      {"gap 1.2e59",
       replaced(project, "\"gap\": 0", "\"gap\": 1.2e59"),
       0,
       {{"nest", sm::sheet::COORD_RANGE_ERROR}}},
      {"a drawing where a project belongs", dxf, 0, forProjects(NOT_JSON, {{"paths", NOT_JSON}})},
      {"a paths layout where a project belongs", layout, 0, forProjects(BAD_FORMAT)},
      {"a project where a paths layout or a drawing belongs",
       project,
       0,
       {{"paths", sm::cli::NOT_PATHS_LAYOUT}, {"read-dxf", ANY}}},
      {"invalid UTF-8", replaced(project, "zederaveda", "zed\xFF"), 0,
       forProjects(nesting::PROJECT_NOT_UTF8, {{"paths", nesting::PROJECT_NOT_UTF8}})},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + project, 0,
       forProjects(NOT_JSON, {{"paths", NOT_JSON}})},
      {"UTF-16", utf16le(project), 0,
       forProjects(nesting::PROJECT_NOT_UTF8, {{"paths", nesting::PROJECT_NOT_UTF8}})},
      {"a lone surrogate in an id", replaced(project, "\"part-1\"", "\"\\ud800\""), 0,
       forProjects(nesting::PART_ID_NOT_TEXT)},
      {"a lone surrogate in a paths id",
       replaced(layout, "\"p\"", "\"\\udc00\""),
       0,
       {{"paths", sm::cli::TEXT_NOT_UNICODE}}},
  };
}

bool isSentence(const std::string& m) {
  bool wide = false;
  for (unsigned char c : m) wide = wide || c >= 0x80;
  return wide && sm::isUtf8(m) && m.find("std::") == std::string::npos &&
         m.find("json") == std::string::npos && m.find("undefined") == std::string::npos &&
         m.find("NaN") == std::string::npos;
}

double peakBytes(const std::string& timeLog) {
  std::ifstream in(timeLog);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::smatch peak;
  if (!std::regex_search(text, peak, std::regex(R"(Maximum resident set size \(kbytes\): (\d+))"))) return -1;
  return std::stod(peak[1]) * 1024;
}

std::string firstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

TEST(HostileInputs, EveryReadingVerbRefusesWithASentenceInTimeAndMemory) {
  TempFolder dir;
  const std::string projectFile = dir.file("squares.json"), dxfFile = dir.file("part.dxf");
  ASSERT_EQ(runCli({"squares", "3", "100"}, "> " + quoted(projectFile) + " 2>/dev/null").status, 0);
  ASSERT_EQ(runCli({"dxf", "t1", "--unit", "mm"}, "> " + quoted(dxfFile) + " 2>/dev/null").status, 0);
  std::ifstream p(projectFile, std::ios::binary), d(dxfFile, std::ios::binary);
  const std::string project{std::istreambuf_iterator<char>(p), std::istreambuf_iterator<char>()};
  const std::string dxf{std::istreambuf_iterator<char>(d), std::istreambuf_iterator<char>()};

  const std::string file = dir.file("input"), err = dir.file("err"), times = dir.file("time");
  for (const Input& input : inputs(project, dxf)) {
    if (input.sparse) {
      std::ofstream(file, std::ios::binary | std::ios::trunc).close();
      std::filesystem::resize_file(file, input.sparse);
    } else {
      std::ofstream(file, std::ios::binary | std::ios::trunc) << input.bytes;
    }
    const double size = static_cast<double>(std::filesystem::file_size(file));
    const auto room = static_cast<long long>(8 * size + OWN_ROOM);
    for (const auto& [verb, sentence] : input.refusal) {
      std::string command = "timeout -s KILL " + std::to_string(SECONDS) +
                            " prlimit --as=" + std::to_string(room) + " /usr/bin/time -v -o " +
                            quoted(times) + " " + quoted(SM_CLI);
      for (const auto& a : VERBS.at(verb)) command += " " + quoted(a == "@" ? file : a);
      const Outcome o = runShell(command + " > /dev/null 2> " + quoted(err));
      const std::string what = input.name + ", " + verb;
      EXPECT_EQ(o.status, 1) << what << " (137: killed at " << SECONDS << " s or by a signal)";
      const std::string said = firstLine(err);
      EXPECT_TRUE(isSentence(said)) << what << ": " << said.substr(0, 300);
      // nest carries its refusal inside its JSON result line.
      if (!sentence.empty()) EXPECT_NE(said.find(sentence), std::string::npos) << what << ": " << said;
      const double peak = peakBytes(times);
      EXPECT_GT(peak, 0) << what;
      EXPECT_LE(peak, 8 * size + 64 * MB) << what;
    }
  }
}

// A huge sheet bounds its own work: three squares on 1e9 × 1e9 mm lie in
// the corner, answered well within the time a refusal gets.
// Still takes longer than the bound: enable once a huge sheet's work is bounded.
// With the search's own end and with a count of passes, which runs every
// pass and its compaction: parts placed far off come back in a few slides.
TEST(HostileInputs, ThreeSquaresOnAHugeSheetAnswerQuickly) {
  TempFolder dir;
  const Outcome made = runCli({"squares", "3", "100"}, "2>/dev/null");
  ASSERT_EQ(made.status, 0);
  const std::string huge = dir.file("huge.json");
  std::ofstream(huge, std::ios::binary)
      << replaced(replaced(made.out, "\"width\": 1500", "\"width\": 1000000000"), "\"height\": 3000",
                  "\"height\": 1000000000");
  for (const std::string options : {"", " --passes 20", " --gap 3 --passes 20"}) {
    const Outcome nested = runShell("timeout -s KILL " + std::to_string(SECONDS) + " " + quoted(SM_CLI) +
                                    " nest " + quoted(huge) + options + " 2>/dev/null");
    ASSERT_EQ(nested.status, 0) << options;
    const nesting::NestingLayout layout = nesting::deserializeProject(nested.out);
    ASSERT_EQ(layout.parts.size(), 3u);
    for (const auto& part : layout.parts) {
      EXPECT_LE(part.transform.dx, 310.0) << options << " " << part.id;
      EXPECT_LE(part.transform.dy, 310.0) << options << " " << part.id;
    }
  }
}

}  // namespace
