// Adding a drawing with a layer map through the boundary, as the page does.
#include <gtest/gtest.h>

#include "entries.hpp"
#include "nest_fixtures.hpp"
#include "sheetmetal/nesting/part_dxf.hpp"
#include "sheetmetal/machine/project_file.hpp"

namespace sm::api {
namespace {

using nesting::test::line;
using nesting::test::rect;

Json call(const std::string& entry, const Json& args) { return Json::parse(callEntry(entry, args.dump())); }

TEST(NestingAddDxf, LayerMapMapsTheDrawingAndRefusalsAddNothing) {
  auto outline = rect(0, 0, 40, 20);
  outline.layer = "OUTLINE";
  const std::string dxf =
      nesting::sourceFormDxf({outline, line(5, 5, 35, 5, "NOTES"), line(5, 15, 35, 15, "FOLD")});
  const int handle =
      call("nesting.create", {{"stock", {{"width", 500}, {"height", 500}}}})["value"]["handle"];
  const Json mapping = Json::array({{"OUTLINE", "CUT"}, {"NOTES", "IGNORE"}, {"FOLD", "BEND"}});

  const Json added = call("nesting.addDxf", {{"handle", handle}, {"text", dxf}, {"layerMap", mapping}});
  ASSERT_TRUE(added["ok"]) << added;
  std::map<std::string, int> layers;
  for (const Json& e : added["value"]["entities"]) ++layers[e["layer"].get<std::string>()];
  EXPECT_EQ(layers, (std::map<std::string, int>{{"BEND", 1}, {"CUT", 4}}));

  struct Refusal {
    Json layerMap;
    std::string message;
  };
  const std::string unmapped =
      call("sheet.mapDxfLayers", {{"document", call("sheet.parseDxfR12", {{"text", dxf}})["value"]},
                                  {"pairs", Json::array({{"OUTLINE", "CUT"}})}})["message"];
  const Refusal refusals[] = {
      {"OUTLINE", "请确认DXF图层用途"},
      {Json::array({Json::array({"OUTLINE"})}), "请确认DXF图层用途"},
      {Json::array({{"OUTLINE", "CUT"}}), unmapped},
  };
  for (const auto& r : refusals) {
    const Json answer = call("nesting.addDxf", {{"handle", handle}, {"text", dxf}, {"layerMap", r.layerMap}});
    EXPECT_FALSE(answer["ok"]);
    EXPECT_EQ(answer["message"], r.message) << r.layerMap;
  }
  EXPECT_FALSE(unmapped.empty());
  EXPECT_EQ(call("nesting.state", {{"handle", handle}})["value"]["parts"].size(), 1u);
  call("nesting.free", {{"handle", handle}});
}

// The draft record comes as its own text: completed with a tag and a time it
// reads back as the record the page would have built, project text included.
TEST(DraftTail, TextAnswerCompletesToTheRecord) {
  const int handle =
      call("nesting.create", {{"stock", {{"width", 1500}, {"height", 3000}}}})["value"]["handle"];
  const Json added =
      call("nesting.addDxf",
           {{"handle", handle}, {"text", nesting::sourceFormDxf({rect(0, 0, 40, 20)})}, {"id", "板 \"1\""}});
  ASSERT_TRUE(added["ok"]) << added;
  const Json args{{"layout", handle}, {"flags", {{"sourceTags", {"t1", "外\u2028"}}, {"autoRan", true}}}};
  const std::string answer = callEntryText("session.draftTail", args.dump());
  ASSERT_EQ(answer.substr(0, 1), "=") << answer;
  const Json record = Json::parse("{\"tag\":\"t1\",\"at\":5" + answer.substr(1));
  const Json project = call("nesting.serialize", {{"handle", handle}})["value"];
  EXPECT_EQ(record, (Json{{"tag", "t1"},
                          {"at", 5},
                          {"parts", 1},
                          {"waiting", 0},
                          {"stock", {{"width", 1500}, {"height", 3000}}},
                          {"sourceTags", {"t1", "外\u2028"}},
                          {"autoRan", true},
                          {"data", project}}));
  // Failures and values that are not text answer as call does.
  EXPECT_EQ(callEntryText("session.draftTail", Json{{"layout", 99999}}.dump()),
            callEntry("session.draftTail", Json{{"layout", 99999}}.dump()));
  EXPECT_EQ(callEntryText("session.draftCounts", Json{{"handle", handle}}.dump()),
            callEntry("session.draftCounts", Json{{"handle", handle}}.dump()));
  EXPECT_EQ(callEntryText("no.such", "{}"), callEntry("no.such", "{}"));
  call("nesting.free", {{"handle", handle}});
}

}  // namespace
}  // namespace sm::api
