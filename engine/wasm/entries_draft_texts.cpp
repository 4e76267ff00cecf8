// A huge part's draft texts handed from one engine to another: the nesting
// worker, which has written them, sends them with its result, and the page's
// engine takes them by length instead of writing the part again.
#include "entries.hpp"
#include "layout_handles.hpp"
#include "sheetmetal/machine/project_file.hpp"

namespace sm::api {
namespace {

using namespace sm::nesting;

// {layout, ids} -> one text: a line of JSON [[id, entities length, dxf
// length, entities bytes, dxf bytes]...], then each part's entities and DXF
// texts as they are, in that order (lengths in UTF-16 code units, as the
// page's strings count them; bytes in UTF-8, for a reader of the bytes).
// With {asBytes: true} the text is left beside the answer (answerText), for
// the caller to copy out as bytes: as a string it was copied three times more.
Json partDraftTextsEntry(const Json& args) {
  std::vector<std::string> ids;
  for (const Json& id : args.value("ids", Json::array()))
    if (id.is_string()) ids.push_back(id.get<std::string>());
  const std::vector<PartDraftTexts> texts = partDraftTexts(layoutByHandle(args.value("layout", Json())), ids);
  Json line = Json::array();
  size_t size = 0;
  for (const PartDraftTexts& t : texts) {
    line.push_back(Json::array({t.id, t.entitiesUnits, t.dxfUnits, t.entities->size(), t.dxf->size()}));
    size += t.entities->size() + t.dxf->size();
  }
  std::string out = line.dump(-1, ' ', false, Json::error_handler_t::replace);
  out.reserve(out.size() + 1 + size);
  out += '\n';
  for (const PartDraftTexts& t : texts) {
    out += *t.entities;
    out += *t.dxf;
  }
  if (args.value("asBytes", false) != true) return Json(std::move(out));
  answerText() = std::move(out);
  return true;
}

// {layout, parts: [[id, entities length, dxf length, …]...]} -> [[id,
// entities fragment, dxf fragment]...] for the parts taken; the page holds
// their texts (partDraftTexts' line fits as it is).
Json takeDraftTextsEntry(const Json& args) {
  std::vector<PartDraftTexts> given;
  for (const Json& p : args.value("parts", Json::array())) {
    if (!p.is_array() || p.size() < 3 || !p[0].is_string() || !p[1].is_number_unsigned() ||
        !p[2].is_number_unsigned())
      continue;
    given.push_back({p[0].get<std::string>(), nullptr, nullptr, p[1].get<size_t>(), p[2].get<size_t>()});
  }
  Json out = Json::array();
  for (const TakenDraftTexts& t : takeDraftTexts(layoutByHandle(args.value("layout", Json())), given))
    out.push_back(Json::array({t.id, t.entities, t.dxf}));
  return out;
}

}  // namespace

void addDraftTextEntries(EntryTable& t) {
  t["session.partDraftTexts"] = partDraftTextsEntry;
  t["session.takeDraftTexts"] = takeDraftTextsEntry;
}

}  // namespace sm::api
