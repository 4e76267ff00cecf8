// Project files travel between the builds: a file written natively is read
// by the WebAssembly build and written again byte for byte, and the reverse.
// The WebAssembly half runs under node (engine/tests/outside/cross_build.js).
#include <gtest/gtest.h>

#include <fstream>

#include "../nesting/nest_fixtures.hpp"
#include "cli_run.hpp"
#include "entries.hpp"
#include "sheetmetal/machine/project_file.hpp"

namespace {

using Json = nlohmann::json;
using sm::cli::test::runCli;
using sm::cli::test::runShell;
using sm::cli::test::TempFolder;
using sm::cli::test::with;

const std::string WASM_HALF = std::string(SM_SOURCE_DIR) + "/engine/tests/outside/cross_build.js";

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Json call(const std::string& entry, const Json& args) {
  const Json answer = Json::parse(sm::api::callEntry(entry, args.dump()));
  if (!answer["ok"].get<bool>())
    throw std::runtime_error(entry + ": " + answer["message"].get<std::string>());
  return answer["value"];
}

// Every component's automatic-mode drawing at its defaults, one part each.
std::string nativeComponentProject() {
  const Json handle{
      {"handle", call("nesting.create", {{"stock", {{"width", 3000}, {"height", 1500}}}})["handle"]}};
  const Json catalogue = call("catalogue", Json::object());
  for (const auto& page : catalogue["pages"]) {
    if (page["ready"] != true) continue;
    const Json dxf =
        Json::parse(sm::api::callEntry("sheet.componentDxf", Json{{"k", page["k"]}, {"unit", "mm"}}.dump()));
    if (dxf["ok"] == true) call("nesting.addDxf", with(handle, {{"text", dxf["value"]}}));
  }
  const std::string text = call("nesting.serialize", handle);
  call("nesting.free", handle);
  return text;
}

std::string nativeResave(const std::string& text) {
  return sm::nesting::serializeProject(sm::nesting::deserializeProject(text));
}

std::string wasm(const std::string& verb, const std::string& in, const std::string& out,
                 const std::string& extra = "") {
  const auto o = runShell("node " + WASM_HALF + " " + verb + " " + in + " " + out + " " + extra + " 2>&1");
  return o.status == 0 ? "" : o.out;
}

// Every component's parts, and a set of 200 parts written by `verb`.
void nativeFilesResaveInWebAssembly(const std::string& verb) {
  TempFolder dir;
  const std::string components = dir.file("components.json");
  std::ofstream(components, std::ios::binary) << nativeComponentProject();
  std::vector<std::string> files{components};
  const std::string set = dir.file(verb + "200.json"), nested = dir.file(verb + "-nested200.json");
  ASSERT_EQ(runCli({verb, "200"}, "> " + set + " 2>/dev/null").status, 0);
  ASSERT_EQ(runCli({"nest", set, "--gap", "2"}, "> " + nested + " 2>/dev/null").status, 0);
  files.insert(files.end(), {set, nested});

  for (const std::string& file : files) {
    ASSERT_EQ(wasm("resave", file, file + ".wasm"), "") << file;
    EXPECT_EQ(readText(file + ".wasm"), readText(file)) << file;
  }
}

void webAssemblyFilesResaveNatively(const std::string& verb) {
  TempFolder dir;
  const std::string components = dir.file("components.json");
  ASSERT_EQ(wasm("components", components, ""), "");
  std::vector<std::string> files{components};
  const std::string set = dir.file(verb + "200.json"), nested = dir.file(verb + "-nested200.json");
  ASSERT_EQ(runCli({verb, "200"}, "> " + set + " 2>/dev/null").status, 0);
  ASSERT_EQ(wasm("nest", set, nested), "");
  files.push_back(nested);

  for (const std::string& file : files) {
    const std::string text = readText(file);
    ASSERT_FALSE(text.empty()) << file;
    std::string again;
    EXPECT_NO_THROW(again = nativeResave(text)) << file;
    EXPECT_EQ(again, text) << file;
  }
}

TEST(CrossBuild, NativeFilesReadAndResaveInWebAssembly) { nativeFilesResaveInWebAssembly("duct-set"); }
TEST(CrossBuild, WebAssemblyFilesReadAndResaveNatively) { webAssemblyFilesResaveNatively("duct-set"); }

// The mixed flat set's bulged polylines are written as arcs whose angles
// come from their end points: the same digits in both builds.
TEST(CrossBuild, MixedSetResavesByteEqualInBothDirections) {
  nativeFilesResaveInWebAssembly("flat-set");
  webAssemblyFilesResaveNatively("flat-set");
}

// Every part's id and placement, as text: the layout without the parts'
// stored drawings (those are compared within a tolerance elsewhere).
// The project is held while its parts are read: a loop over a member of the
// parsed temporary would read freed memory.
Json placements(const std::string& projectText) {
  const Json project = Json::parse(projectText);
  Json out = Json::array();
  for (const auto& part : project.at("parts"))
    out.push_back(Json{{"id", part.at("id")}, {"transform", part.at("transform")}});
  return out;
}

// The same request gives the same project file in both builds, whatever the
// native thread count (the WebAssembly build runs its passes on one thread).
// Squares touching (no gap) take the places between parts found as slits.
TEST(CrossBuild, NestsTheSameLayoutNativelyAndInWebAssembly) {
  TempFolder dir;
  struct Case {
    std::vector<std::string> made;
    std::string gap;
  };
  const std::vector<Case> cases{
      {{"duct-set", "60"}, "2"}, {{"flat-set", "60"}, "2"}, {{"squares", "60", "37"}, "0"},
      // twelve parts leave the budget room for changed passes, taken up from
      // checkpoints of the passes they change
      {{"flat-set", "12"}, "2"},
      // 150 parts squeeze their top parts against the rest held still
      {{"flat-set", "150"}, "2"}};
  for (const Case& c : cases) {
    const std::string name = c.made[0] + c.made[1] + "-" + c.gap;
    const std::string set = dir.file(name + ".json"), native = dir.file(name + "-native.json"),
                      inWasm = dir.file(name + "-wasm.json");
    ASSERT_EQ(runCli(c.made, "> " + set + " 2>/dev/null").status, 0);
    ASSERT_EQ(runCli({"nest", set, "--gap", c.gap, "--threads", "3"}, "> " + native + " 2>/dev/null").status,
              0);
    ASSERT_EQ(wasm("nest", set, inWasm, c.gap), "");
    EXPECT_EQ(placements(readText(inWasm)), placements(readText(native))) << name;
    // The parts' stored drawings too: arcs written from bulges read alike.
    EXPECT_EQ(readText(inWasm), readText(native)) << name;
  }
}

// A strip-packing instance on a strip where squeezing the best layout
// shortens it: the squeezed layout is the same in both builds.
TEST(CrossBuild, SqueezesTheSameLayoutNativelyAndInWebAssembly) {
  TempFolder dir;
  Json project = Json::parse(readText(std::string(SM_SOURCE_DIR) + "/engine/tests/nesting/fixtures/strip-fu.json"));
  project["stock"] = Json{{"width", 1490}, {"height", 22495.5}};
  const std::string set = dir.file("fu.json"), native = dir.file("fu-native.json"),
                    inWasm = dir.file("fu-wasm.json");
  std::ofstream(set, std::ios::binary) << project.dump();
  ASSERT_EQ(runCli({"nest", set, "--gap", "0", "--threads", "3"}, "> " + native + " 2>/dev/null").status, 0);
  ASSERT_EQ(wasm("nest", set, inWasm, "0"), "");
  EXPECT_EQ(readText(inWasm), readText(native));
}

// Plugs and C-shapes of two kinds, upright only, which only passes with
// clusters pack in three rows: the same layout in both builds too.
TEST(CrossBuild, NestsClustersTheSameNativelyAndInWebAssembly) {
  TempFolder dir;
  const sm::nesting::NestingLayout l = sm::nesting::test::plugsAndCs(225, 3);
  const std::string set = dir.file("clusters.json"), native = dir.file("clusters-native.json"),
                    inWasm = dir.file("clusters-wasm.json");
  std::ofstream(set, std::ios::binary) << sm::nesting::serializeProject(l);
  ASSERT_EQ(runCli({"nest", set, "--gap", "2", "--rotations", "0", "--threads", "3"},
                   "> " + native + " 2>/dev/null")
                .status,
            0);
  ASSERT_EQ(wasm("nest", set, inWasm, "2 0"), "");
  EXPECT_EQ(readText(inWasm), readText(native));
}

// The answer a nest printed: the native command line's on standard error,
// the WebAssembly half's beside its project.
Json nestAnswer(const std::string& text) { return Json::parse(text)["value"]; }

// A subset of the lanes gives the same layout, winning lane and rank in both
// builds, whatever the native thread count.
TEST(CrossBuild, NestsALaneSubsetTheSameNativelyAndInWebAssembly) {
  TempFolder dir;
  const std::string set = dir.file("flat12.json"), native = dir.file("flat12-native.json"),
                    answer = dir.file("flat12-native-answer.json"), inWasm = dir.file("flat12-wasm.json");
  ASSERT_EQ(runCli({"flat-set", "12"}, "> " + set + " 2>/dev/null").status, 0);
  ASSERT_EQ(
      runCli({"nest", set, "--gap", "2", "--lanes", "3,1", "--threads", "3"}, "> " + native + " 2> " + answer)
          .status,
      0);
  ASSERT_EQ(wasm("nest", set, inWasm, "2 all 1,3"), "");
  EXPECT_EQ(readText(inWasm), readText(native));
  const Json a = nestAnswer(readText(answer)), b = Json::parse(readText(inWasm + ".answer.json"));
  EXPECT_TRUE(a["lane"] == 1 || a["lane"] == 3) << a;
  EXPECT_EQ(b["lane"], a["lane"]);
  EXPECT_EQ(b["rank"], a["rank"]);
}

// Lane 0 alone, on the single search's budget (a lane of several gets less
// by default), places every part where the single search placed it before
// lanes (placements written by that build), in both builds: a set with
// changed passes from checkpoints, and a strip the squeeze shortens. The set
// has since ended its search where its first passes reach the least length
// possible, as long as before (placements written by that build).
TEST(CrossBuild, LaneZeroAloneNestsAsTheSingleSearchDid) {
  const std::string SINGLE_SEARCH_BUDGET = "1700";
  TempFolder dir;
  const Json expected = Json::parse(
      readText(std::string(SM_SOURCE_DIR) + "/engine/tests/nesting/fixtures/single-search-placements.json"));
  Json fu =
      Json::parse(readText(std::string(SM_SOURCE_DIR) + "/engine/tests/nesting/fixtures/strip-fu.json"));
  fu["stock"] = Json{{"width", 1490}, {"height", 22495.5}};
  const std::string flat = dir.file("flat12.json"), strip = dir.file("fu.json");
  ASSERT_EQ(runCli({"flat-set", "12"}, "> " + flat + " 2>/dev/null").status, 0);
  std::ofstream(strip, std::ios::binary) << fu.dump();
  struct Case {
    std::string name, set, gap;
  };
  for (const Case& c : {Case{"flat-set 12, gap 2", flat, "2"}, Case{"strip-fu on 1490, gap 0", strip, "0"}}) {
    const std::string native = c.set + ".native.json", inWasm = c.set + ".wasm.json";
    ASSERT_EQ(runCli({"nest", c.set, "--gap", c.gap, "--lanes", "0", "--budget", SINGLE_SEARCH_BUDGET},
                     "> " + native + " 2>/dev/null")
                  .status,
              0);
    ASSERT_EQ(wasm("nest", c.set, inWasm, c.gap + " all 0 " + SINGLE_SEARCH_BUDGET), "");
    for (const std::string& file : {native, inWasm}) {
      EXPECT_EQ(placements(readText(file)), expected.at(c.name)) << c.name << " " << file;
    }
  }
}

}  // namespace
