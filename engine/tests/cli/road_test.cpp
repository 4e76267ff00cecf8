// The road a component takes to the machine, as a property over random valid
// inputs: every component in both units and both machining modes is run;
// its cut records and its automatic-mode DXF are checked outside our code
// (ezdxf, shapely); the drawing is nested, the layout checked, and a program
// written for every post-processor and run through LinuxCNC's interpreter
// where it reads that dialect. Seeded; SM_ROAD_RUNS asks for more runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>

#include "cli_run.hpp"
#include "entries.hpp"
#include "sheetmetal/machine/exporters.hpp"
#include "sheetmetal/nesting/project_file.hpp"

namespace {

using Json = nlohmann::json;
using sm::cli::test::TempFolder;
using sm::cli::test::with;

constexpr int DEFAULT_RUNS = 240;
constexpr unsigned SEED = 20231213;

int runsAsked() {
  const char* v = std::getenv("SM_ROAD_RUNS");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : DEFAULT_RUNS;
}

Json call(const std::string& entry, const Json& args) {
  return Json::parse(sm::api::callEntry(entry, args.dump()));
}

std::vector<std::string> readyComponents() {
  std::vector<std::string> out;
  const Json catalogue = call("catalogue", Json::object());
  for (const auto& p : catalogue["value"]["pages"])
    if (p["ready"] == true) out.push_back(p["k"]);
  return out;
}

// Each numeric field's default, scaled by up to 15 % either way, in the
// run's unit; choices keep their default.
Json randomValues(const std::string& k, const std::string& unit, std::mt19937& rng) {
  const Json fields = call("fields", {{"k", k}, {"unit", unit}, {"vals", Json::object()}});
  Json vals = Json::object();
  if (!fields["ok"].get<bool>()) return vals;
  std::uniform_real_distribution<double> factor(0.85, 1.15);
  for (const auto& f : fields["value"]["fields"]) {
    if (!f["def"].is_number() || f.value("measure", "") == "choice") continue;
    const double def = f["def"].get<double>();
    double v = def * factor(rng);
    if (unit == "mm" && f.value("length", false)) v *= 10;
    if (def == std::floor(def) && !f.value("length", false))
      v = std::max(1.0, std::round(v));  // counts stay whole
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", v);
    vals[f["id"].get<std::string>()] = text;
  }
  return vals;
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

struct Post {
  std::string id;
  Json config;
  bool rs274;  // LinuxCNC reads this dialect
};

std::vector<Post> posts() {
  const Json laser{{"power", 800}, {"powerMaximum", 1000}};
  std::vector<Post> out;
  for (const char* mode : {"relative", "absolute"}) {
    out.push_back({"plasma-generic", {{"arcCenterMode", mode}}, true});
    out.push_back({"laser-generic", with(laser, {{"arcCenterMode", mode}}), true});
    out.push_back({"plasma-qtplasmac", {{"arcCenterMode", mode}}, true});
    // Phoenix takes the centre mode from its own setting, not from the program.
    out.push_back({"plasma-hypertherm", {{"arcCenterMode", mode}}, std::string(mode) == "relative"});
  }
  out.push_back({"plasma-fangling-f2100", Json::object(), true});
  out.push_back({"plasma-cam-std", Json::object(), false});
  for (auto& p : out) {
    p.config["postprocessor"] = p.id;
    p.config["machineType"] = p.id.substr(0, p.id.find('-'));
  }
  return out;
}

// QtPlasmaC's and Phoenix's feed comes from the controller and G84 is a
// tapping cycle to LinuxCNC: a plain feed stands in for each.
std::string forLinuxCnc(std::string text) {
  std::string out;
  size_t from = 0;
  for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2) {
    std::string line = text.substr(from, at - from);
    if (line == "F#<_hal[plasmac.cut-feed-rate]>" || line == "G84") line = "F1000";
    if (line == "M3 $0 S1") line = "M3 S1";
    if (line == "M5 $0") line = "M5";
    out += line + "\n";
  }
  return out;
}

// The interpreter's complaint, or empty when it ran the program clean.
std::string rs274(const TempFolder& dir, const std::string& program) {
  writeText(dir.file("p.ngc"), forLinuxCnc(program));
  const std::string command =
      "cd " + dir.path.string() + " && /usr/bin/rs274 -g p.ngc out.txt > err.txt 2>&1";
  // The interpreter itself was seen dying by a signal under load; that says
  // nothing about the program, so it gets more tries.
  int status = std::system(command.c_str());
  for (int again = 0; again < 3 && (!WIFEXITED(status) || WEXITSTATUS(status) >= 128); ++again)
    status = std::system(command.c_str());
  if (status == 0) return "";
  std::ifstream in(dir.file("err.txt"));
  return "rs274: " + std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Road, RandomComponentsReachEveryMachineClean) {
  if (std::system("test -x /usr/bin/rs274") != 0) GTEST_SKIP() << "rs274 (linuxcnc-uspace) missing";
  const std::vector<std::string> components = readyComponents();
  ASSERT_FALSE(components.empty());
  TempFolder files, scratch;
  std::mt19937 rng(SEED);
  int computed = 0, nested = 0;
  const int runs = runsAsked();
  for (int i = 0; i < runs; ++i) {
    const std::string k = components[i % components.size()];
    const std::string unit = (i / components.size()) % 2 ? "mm" : "cm";
    const std::string machining = (i / components.size() / 2) % 2 ? "MANUAL" : "AUTO";
    const Json vals = randomValues(k, unit, rng);
    const std::string name = "run" + std::to_string(i) + "-" + k + "-" + unit + "-" + machining;
    const Json run = call("run", {{"k", k}, {"unit", unit}, {"machining", machining}, {"vals", vals}});
    // A refusal of these values is a valid answer, given as a sentence.
    if (!run["ok"].get<bool>()) {
      const std::string m = run["message"].get<std::string>();
      EXPECT_TRUE(
          std::any_of(m.begin(), m.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
          << name << " " << m;
      continue;
    }
    if (run["value"].contains("err")) continue;
    ++computed;
    if (run["value"].contains("cutGeo"))
      writeText(files.file(name + ".records.json"), run["value"]["cutGeo"].dump());
    if (machining != "AUTO") continue;
    const Json dxf = call("sheet.componentDxf", {{"k", k}, {"unit", unit}, {"vals", vals}});
    if (!dxf["ok"].get<bool>()) continue;  // no machine drawing for this component
    writeText(files.file(name + ".dxf"), dxf["value"].get<std::string>());

    const Json layout = call("nesting.create", {{"stock", {{"width", 20000}, {"height", 20000}}}});
    const Json handle{{"handle", layout["value"]["handle"]}};
    const Json added = call("nesting.addDxf", with(handle, {{"text", dxf["value"]}}));
    ASSERT_TRUE(added["ok"].get<bool>()) << name << " " << added.dump();
    const Json nest = call("nesting.autoNest", with(handle, {{"options", {{"gap", 2}}}}));
    ASSERT_TRUE(nest["ok"].get<bool>()) << name << " " << nest.dump();
    const Json check = call("nesting.validateCutLayout", handle);
    EXPECT_TRUE(check["ok"].get<bool>()) << name << " " << check.dump();
    const std::string project = call("nesting.serialize", handle)["value"];
    call("nesting.free", handle);
    const sm::nesting::NestingLayout placed = sm::nesting::deserializeProject(project);
    if (placed.parts.empty()) continue;  // larger than the sheet
    ++nested;
    for (const Post& post : posts()) {
      std::string program;
      try {
        program = sm::machine::deviceExport(placed, post.config).text;
      } catch (const std::exception& e) {
        ADD_FAILURE() << name << " " << post.config.dump() << ": " << e.what();
        continue;
      }
      if (post.rs274) EXPECT_EQ(rs274(scratch, program), "") << name << " " << post.config.dump();
    }
  }
  EXPECT_GE(computed, runs / 2) << "most random inputs should compute";
  EXPECT_GT(nested, 0);
  const std::string checks = std::string(SM_SOURCE_DIR) + "/engine/tests/outside/road_checks.py";
  const sm::cli::test::Outcome outside =
      sm::cli::test::runShell("/usr/bin/python3 " + checks + " " + files.path.string() + " 2>&1");
  EXPECT_EQ(outside.status, 0) << outside.out;
}

}  // namespace
