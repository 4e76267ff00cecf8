// Adding a drawing with a layer map through the boundary, as the page does.
#include <gtest/gtest.h>

#include "entries.hpp"
#include "nest_fixtures.hpp"
#include "sheetmetal/machine/project_file.hpp"
#include "sheetmetal/nesting/nesting_session.hpp"
#include "sheetmetal/nesting/part_dxf.hpp"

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

// An action's undo step stays in the engine, named by a number: restoring it
// brings back the state before, its text is the snapshot taken then, and it
// is gone once dropped or once its layout is freed.
TEST(SessionSteps, KeptByNumberUntilDroppedOrTheLayoutIsFreed) {
  const int handle =
      call("nesting.create", {{"stock", {{"width", 1500}, {"height", 3000}}}})["value"]["handle"];
  ASSERT_TRUE(call("nesting.addDxf",
                   {{"handle", handle}, {"text", nesting::sourceFormDxf({rect(0, 0, 40, 20)})}})["ok"]);
  const Json flags{{"sourceTags", {"t1"}}, {"projectImported", false}, {"autoRan", false}};
  const std::string before =
      callEntryText("session.snapshot", Json{{"layout", handle}, {"flags", flags}}.dump()).substr(1);
  const Json moved = call("session.act", {{"layout", handle},
                                          {"flags", flags},
                                          {"type", "move"},
                                          {"args", {{"id", "part-1"}, {"dx", 100}, {"dy", 50}}}});
  ASSERT_TRUE(moved["ok"]) << moved;
  const Json step = moved["value"]["step"];
  ASSERT_TRUE(step.is_number_integer()) << moved;
  EXPECT_EQ(call("session.stepText", {{"step", step}})["value"], before);
  // Moving back to where it was is no change: no step.
  const Json again = call("session.act", {{"layout", handle},
                                          {"flags", flags},
                                          {"type", "move"},
                                          {"args", {{"id", "part-1"}, {"dx", 100}, {"dy", 50}}}});
  EXPECT_TRUE(again["value"]["step"].is_null()) << again;
  EXPECT_EQ(call("session.restore", {{"layout", handle}, {"step", step}})["value"], flags);
  EXPECT_EQ(callEntryText("session.snapshot", Json{{"layout", handle}, {"flags", flags}}.dump()).substr(1),
            before);
  EXPECT_TRUE(call("session.restore", {{"layout", handle}, {"step", step}})["ok"]) << "a step stays kept";
  call("session.dropSteps", {{"steps", {step}}});
  EXPECT_EQ(call("session.restore", {{"layout", handle}, {"step", step}})["message"],
            nesting::SNAPSHOT_INVALID);
  // Freeing the layout frees the steps taken from it.
  const Json other =
      call("session.act", {{"layout", handle}, {"flags", flags}, {"type", "gap"}, {"args", {{"gap", 3}}}});
  const Json kept = other["value"]["step"];
  ASSERT_TRUE(kept.is_number_integer()) << other;
  call("nesting.free", {{"handle", handle}});
  EXPECT_EQ(call("session.stepText", {{"step", kept}})["message"], nesting::SNAPSHOT_INVALID);
}

// A change handed to another layout in the state before it: the text leaves
// out the geometry that layout already holds and restores to the same state;
// a layout without those parts refuses it.
TEST(SessionSteps, AChangeTextRestoresIntoTheLayoutBeforeIt) {
  const Json flags{{"sourceTags", {"t1"}}, {"projectImported", false}, {"autoRan", false}};
  const auto twoParts = [&] {
    const int h = call("nesting.create", {{"stock", {{"width", 500}, {"height", 500}}}})["value"]["handle"];
    for (const char* id : {"a", "b"})
      EXPECT_TRUE(
          call("nesting.addDxf",
               {{"handle", h}, {"text", nesting::sourceFormDxf({rect(0, 0, 40, 20)})}, {"id", id}})["ok"]);
    return h;
  };
  const auto snapshot = [&](int h) {
    return callEntryText("session.snapshot", Json{{"layout", h}, {"flags", flags}}.dump()).substr(1);
  };
  const int worker = twoParts(), page = twoParts(), pageByBytes = twoParts(), empty = twoParts();
  const Json step = call("session.keep", {{"layout", worker}, {"flags", flags}})["value"];
  ASSERT_TRUE(call("session.act", {{"layout", worker},
                                   {"flags", flags},
                                   {"type", "move"},
                                   {"args", {{"id", "b"}, {"dx", 100}, {"dy", 200}}}})["ok"]);
  ASSERT_TRUE(
      call("nesting.addDxf",
           {{"handle", worker}, {"text", nesting::sourceFormDxf({rect(0, 0, 10, 10)})}, {"id", "c"}})["ok"]);
  const std::string change =
      call("session.changeText", {{"layout", worker}, {"flags", flags}, {"step", step}})["value"];
  const Json parts = Json::parse(change)["parts"];
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_FALSE(parts[0].contains("entities"));
  EXPECT_FALSE(parts[1].contains("entities")) << "a move keeps the geometry";
  EXPECT_TRUE(parts[2].contains("entities")) << "a new part brings its own";
  // the text as a JSON string, or as bytes beside the arguments
  const auto byBytes = [&](int h) {
    return Json::parse(callBytesEntry("session.restoreText", Json{{"layout", h}}.dump(), change));
  };
  EXPECT_EQ(call("session.restore", {{"layout", page}, {"snapshot", change}})["value"], flags);
  EXPECT_EQ(byBytes(pageByBytes)["value"], flags);
  EXPECT_EQ(snapshot(page), snapshot(worker));
  EXPECT_EQ(snapshot(pageByBytes), snapshot(worker));
  call("nesting.remove", {{"handle", empty}, {"id", "a"}});
  const std::string kept = snapshot(empty);
  EXPECT_EQ(call("session.restore", {{"layout", empty}, {"snapshot", change}})["message"],
            nesting::SNAPSHOT_INVALID);
  EXPECT_EQ(byBytes(empty)["message"], nesting::SNAPSHOT_INVALID);
  EXPECT_EQ(snapshot(empty), kept);
  for (int h : {worker, page, pageByBytes, empty}) call("nesting.free", {{"handle", h}});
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

// Joining a draft's pieces gives the tail draftTail answers; a fragment the
// page holds (by number and length) is not sent again, so a move sends only
// the moved part's entry and the line names every part by number.
TEST(DraftPieces, JoinToTheTailAndSendOnlyWhatThePageLacks) {
  const int handle =
      call("nesting.create", {{"stock", {{"width", 1500}, {"height", 3000}}}})["value"]["handle"];
  auto marked = rect(0, 0, 30, 30);
  marked.layer = "切\"割 ";
  for (const auto& [id, outline] : {std::pair{"板 \"1\"", rect(0, 0, 40, 20)}, std::pair{"p2", marked}})
    ASSERT_TRUE(call("nesting.addDxf",
                     {{"handle", handle}, {"text", nesting::sourceFormDxf({outline})}, {"id", id}})["ok"]);
  const Json flags{{"sourceTags", {"t1", "外 "}}, {"autoRan", true}};
  Json have = Json::object();
  std::map<std::string, std::string> held;
  Json line;
  // Joins the answer with the fragments held so far; answers how many came.
  const auto joined = [&](std::string& text) {
    const std::string raw = callEntryText("session.draftPieces",
                                          Json{{"layout", handle}, {"flags", flags}, {"have", have}}.dump());
    EXPECT_EQ(raw[0], '=') << "the fragments come as they are, not escaped into JSON";
    const size_t cut = raw.find('\n');
    const Json a = Json::parse(raw.substr(1, cut - 1));
    line = a;
    size_t at = cut + 1;
    for (const Json& s : a["sent"]) {
      const std::string n = s[0].get<std::string>();
      size_t end = at;  // the page slices by UTF-16 length
      for (size_t units = 0; units < s[1].get<size_t>(); ++end)
        units += ((static_cast<unsigned char>(raw[end]) & 0xC0) != 0x80) +
                 (static_cast<unsigned char>(raw[end]) >= 0xF0);
      while (end < raw.size() && (static_cast<unsigned char>(raw[end]) & 0xC0) == 0x80) ++end;
      held[n] = raw.substr(at, end - at);
      at = end;
    }
    EXPECT_EQ(at, raw.size()) << "nothing follows the fragments";
    text = a["head"].get<std::string>();
    for (const Json& p : a["pieces"])
      text += p.is_string() ? p.get<std::string>() : held.at(std::to_string(p.get<uint64_t>()));
    text += a["end"].get<std::string>();
    return a["sent"].size();
  };
  const auto tail = [&] {
    return callEntryText("session.draftTail", Json{{"layout", handle}, {"flags", flags}}.dump()).substr(1);
  };
  const auto utf16 = [](const std::string& t) {
    size_t n = 0;
    for (const unsigned char c : t) n += ((c & 0xC0) != 0x80) + (c >= 0xF0);
    return n;
  };
  const auto holdAll = [&] {
    for (const auto& [n, t] : held) have[n] = utf16(t);
  };
  std::string text;
  EXPECT_EQ(joined(text), 6u) << "each part's entry, entities and DXF";
  EXPECT_EQ(text, tail());
  holdAll();
  EXPECT_EQ(joined(text), 0u) << "nothing changed, nothing sent";
  ASSERT_TRUE(call("session.act", {{"layout", handle},
                                   {"flags", flags},
                                   {"type", "move"},
                                   {"args", {{"id", "p2"}, {"dx", 200}, {"dy", 100}}}})["ok"]);
  EXPECT_EQ(joined(text), 1u) << "a move sends the moved part's entry only";
  EXPECT_EQ(text, tail());
  const std::string moved = held.at(line["sent"][0][0].get<std::string>());
  EXPECT_NE(moved.find("\\\"dx\\\": 200"), std::string::npos) << moved;
  for (const Json& p : line["pieces"])
    if (p.is_string()) EXPECT_EQ(p.get<std::string>().find("\\\"id\\\""), std::string::npos) << p;
  holdAll();
  for (const Json& p : line["pieces"])
    if (p.is_number()) {
      have[std::to_string(p.get<uint64_t>())] = 1;
      break;
    }
  EXPECT_EQ(joined(text), 1u) << "a number held with another length is sent again";
  EXPECT_EQ(text, tail());
  call("nesting.free", {{"handle", handle}});
}

// "auto" through the session reports each part placed; a report that answers
// false stops it with the layout, the tray, the sheet and the flags as they were.
TEST(SessionAuto, ReportsProgressAndAStopChangesNothing) {
  const int handle =
      call("nesting.create", {{"stock", {{"width", 100}, {"height", 100}}}})["value"]["handle"];
  for (int i = 0; i < 6; ++i)
    ASSERT_TRUE(call("nesting.addDxf",
                     {{"handle", handle}, {"text", nesting::sourceFormDxf({rect(0, 0, 40, 40)})}})["ok"]);
  const Json act{
      {"layout", handle}, {"flags", Json::object()}, {"type", "auto"}, {"args", {{"options", {{"gap", 2}}}}}};
  std::vector<Json> seen;
  const Json nested = Json::parse(callEntry("session.act", act.dump(), [&](const std::string& r) {
    seen.push_back(Json::parse(r));
    return true;
  }));
  ASSERT_TRUE(nested["ok"]) << nested;
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front()["total"], 6);
  for (size_t i = 1; i < seen.size(); ++i)
    if (seen[i]["pass"] == seen[i - 1]["pass"]) EXPECT_GE(seen[i]["placed"], seen[i - 1]["placed"]);
  EXPECT_GT(seen.back()["placed"].get<int>(), 0);
  const Json state = call("nesting.state", {{"handle", handle}})["value"];
  ASSERT_FALSE(state["tray"].empty()) << "the small sheet leaves parts in the tray";
  const Json before = call("nesting.serialize", {{"handle", handle}});

  Json again = act;
  again["args"]["stock"] = {{"width", 400}, {"height", 400}};
  int reports = 0;
  const Json stopped =
      Json::parse(callEntry("session.act", again.dump(), [&](const std::string&) { return ++reports < 2; }));
  ASSERT_TRUE(stopped["ok"]) << stopped;
  EXPECT_EQ(stopped["value"]["answer"], (Json{{"stopped", true}}));
  EXPECT_TRUE(stopped["value"]["step"].is_null());
  EXPECT_EQ(stopped["value"]["flags"]["autoRan"], false);
  EXPECT_EQ(call("nesting.serialize", {{"handle", handle}}), before);
  EXPECT_EQ(call("nesting.state", {{"handle", handle}})["value"]["tray"], state["tray"]);
  call("nesting.free", {{"handle", handle}});
}

// Lanes through the boundary, as a page running them in separate engines
// does: it asks how many, runs each on its own copy, and picks by rank.
TEST(NestingLanes, CountedRunApartAndPickedByRankThroughTheEntries) {
  const auto layoutOfQuads = [] {
    const int handle =
        call("nesting.create", {{"stock", {{"width", 130}, {"height", 400}}}})["value"]["handle"];
    for (int i = 0; i < 9; ++i)
      call("nesting.addDxf", {{"handle", handle},
                              {"text", nesting::sourceFormDxf({nesting::test::polyline(
                                           {{0, 0}, {30.0 + 3 * i, 0}, {30.0 + 3 * i, 25}, {0, 40}})})}});
    return handle;
  };
  const Json options{{"gap", 2}, {"budgetMs", 60}};
  const int counted = layoutOfQuads();
  const Json count = call("nesting.autoNestLanes", {{"handle", counted}, {"options", options}});
  ASSERT_TRUE(count["ok"]) << count;
  const int lanes = count["value"]["count"];
  ASSERT_GT(lanes, 1);
  EXPECT_EQ(
      call("nesting.autoNestLanes", {{"handle", counted}, {"options", {{"passes", 4}}}})["value"]["count"],
      1);

  std::vector<std::pair<Json, Json>> apart;  // answer, project text
  for (int k = 0; k < lanes; ++k) {
    const int handle = layoutOfQuads();
    Json o = options;
    o["lanes"] = {k};
    const Json r = call("nesting.autoNest", {{"handle", handle}, {"options", o}});
    ASSERT_TRUE(r["ok"]) << r;
    EXPECT_EQ(r["value"]["lane"], k);
    apart.push_back({r["value"], call("nesting.serialize", {{"handle", handle}})["value"]});
    call("nesting.free", {{"handle", handle}});
  }
  size_t winner = 0;
  for (size_t k = 1; k < apart.size(); ++k)
    if (apart[k].first["rank"].get<std::vector<double>>() <
        apart[winner].first["rank"].get<std::vector<double>>())
      winner = k;
  const Json whole = call("nesting.autoNest", {{"handle", counted}, {"options", options}});
  ASSERT_TRUE(whole["ok"]) << whole;
  EXPECT_EQ(whole["value"], apart[winner].first);
  EXPECT_EQ(call("nesting.serialize", {{"handle", counted}})["value"], apart[winner].second);

  // Refused as a sentence, the layout left as it was.
  const Json before = call("nesting.serialize", {{"handle", counted}});
  for (const Json& bad : {Json::array({lanes}), Json::array({0, 0}), Json::array({"1"}), Json("0"),
                          Json::array({0.5}), Json::array({-1}), Json::array()}) {
    Json o = options;
    o["lanes"] = bad;
    const Json r = call("nesting.autoNest", {{"handle", counted}, {"options", o}});
    EXPECT_FALSE(r["ok"]) << bad;
    EXPECT_EQ(r["message"], nesting::LANES_INVALID) << bad;
    EXPECT_EQ(call("nesting.serialize", {{"handle", counted}}), before) << bad;
  }
  call("nesting.free", {{"handle", counted}});
}

// A session's nesting actions say which lane won: "auto" in its answer,
// and every action that nests in the envelope beside it.
TEST(NestingLanes, SessionActionsThatNestNameTheWinningLane) {
  const int handle =
      call("nesting.create", {{"stock", {{"width", 200}, {"height", 400}}}})["value"]["handle"];
  for (int i = 0; i < 5; ++i)
    call("nesting.addDxf",
         {{"handle", handle}, {"text", nesting::sourceFormDxf({rect(0, 0, 30 + 7 * i, 40)})}});
  const Json nestOptions{{"gap", 2}, {"budgetMs", 40}, {"lanes", {1, 2}}};
  const Json autoAct{
      {"layout", handle}, {"flags", Json::object()}, {"type", "auto"}, {"args", {{"options", nestOptions}}}};
  const Json nested = call("session.act", autoAct);
  ASSERT_TRUE(nested["ok"]) << nested;
  const Json& answer = nested["value"]["answer"];
  EXPECT_TRUE(answer["lane"] == 1 || answer["lane"] == 2) << answer;
  EXPECT_EQ(answer["rank"], (Json{answer["unplaced"].size(), answer["usedHeight"]}));
  EXPECT_EQ(nested["value"]["nest"], (Json{{"lane", answer["lane"]}, {"rank", answer["rank"]}}));

  const std::string id = call("nesting.state", {{"handle", handle}})["value"]["parts"][0]["id"];
  const Json batch{{"layout", handle},
                   {"flags", Json::object()},
                   {"type", "batch"},
                   {"args",
                    {{"id", id},
                     {"options", {{"count", 2}, {"stepX", 60}, {"stepY", 60}}},
                     {"nestOptions", nestOptions}}}};
  const Json repeated = call("session.act", batch);
  ASSERT_TRUE(repeated["ok"]) << repeated;
  ASSERT_TRUE(repeated["value"].contains("nest")) << repeated;
  EXPECT_TRUE(repeated["value"]["nest"]["lane"] == 1 || repeated["value"]["nest"]["lane"] == 2);
  // An action that does not nest says nothing of lanes.
  const Json at = call("nesting.state", {{"handle", handle}})["value"]["parts"][0]["transform"];
  const Json moved = call("session.act", {{"layout", handle},
                                          {"flags", Json::object()},
                                          {"type", "move"},
                                          {"args", {{"id", id}, {"dx", at["dx"]}, {"dy", at["dy"]}}}});
  ASSERT_TRUE(moved["ok"]) << moved;
  EXPECT_FALSE(moved["value"].contains("nest"));
  call("nesting.free", {{"handle", handle}});
}

}  // namespace
}  // namespace sm::api
