// Outlines of huge parts handed from one engine to another: a worker that
// holds the layout makes them, the page's engine takes them (see
// outline_numbers.hpp), so no page task makes them.
#include <cstring>

#include "entries.hpp"
#include "json_args.hpp"
#include "layout_handles.hpp"
#include "sheetmetal/nesting/outline_numbers.hpp"

namespace sm::api {
namespace {

using namespace sm::nesting;

NestingLayout& layoutArg(const Json& args) { return layoutByHandle(args.value("handle", Json())); }

// {handle} -> whether nesting.utilization would measure a huge part again.
Json utilizationCostlyEntry(const Json& args) { return utilizationCostly(layoutArg(args)); }

// {handle} -> how many huge sheet parts lack their outline.
Json outlinesWantedEntry(const Json& args) { return layoutArg(args).hugeWithoutOutline().size(); }

// {handle} -> [{id, fingerprint}] of every huge sheet part, their outlines
// in that order as the answer's numbers.
Json hugeOutlinesEntry(const Json& args) {
  const NestingLayout& l = layoutArg(args);
  const auto& items = l.packItems();
  Json listed = Json::array();
  std::vector<double>& numbers = answerNumbers();
  for (size_t i = 0; i < l.parts.size(); ++i) {
    if (!hugeEntities(l.parts[i].entities)) continue;
    listed.push_back({{"id", l.parts[i].id}, {"fingerprint", entitiesFingerprint(*l.parts[i].entities)}});
    appendOutlineNumbers(items[i], numbers);
  }
  return listed;
}

// {handle, items: [{id, fingerprint}]} and the numbers hugeOutlines answered,
// as bytes -> how many outlines were taken. A part that is gone, whose
// geometry differs (another fingerprint) or that has its outline is left as it is.
Json takeOutlinesEntry(const Json& args, std::string bytes) {
  const NestingLayout& l = layoutArg(args);
  if (bytes.size() % sizeof(double) != 0) throw RequestError(OUTLINE_INVALID);
  const NumbersView numbers{reinterpret_cast<const unsigned char*>(bytes.data()),
                            bytes.size() / sizeof(double)};
  const Json items = args.value("items", Json::array());
  if (!items.is_array()) throw RequestError(OUTLINE_INVALID);
  const std::vector<size_t> wanted = l.hugeWithoutOutline();
  std::vector<std::pair<size_t, PackItem>> fitting;
  size_t at = 0;
  for (const Json& listed : items) {
    if (!listed.is_object()) throw RequestError(OUTLINE_INVALID);
    PackItem item = outlineFromNumbers(numbers, at);
    const Json id = listed.value("id", Json()), print = listed.value("fingerprint", Json());
    for (const size_t i : wanted)
      if (id == l.parts[i].id && print == entitiesFingerprint(*l.parts[i].entities))
        fitting.emplace_back(i, std::move(item));
  }
  if (at != numbers.count) throw RequestError(OUTLINE_INVALID);
  for (auto& [i, item] : fitting) l.takeItem(i, std::move(item));
  return fitting.size();
}

}  // namespace

void addOutlineEntries(EntryTable& t) {
  t["nesting.outlinesWanted"] = outlinesWantedEntry;
  t["nesting.hugeOutlines"] = hugeOutlinesEntry;
  t["nesting.utilizationCostly"] = utilizationCostlyEntry;
}

void addOutlineBytesEntries(BytesEntryTable& t) { t["nesting.takeOutlines"] = takeOutlinesEntry; }

}  // namespace sm::api
