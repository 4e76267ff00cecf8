/*
 * Turns a nesting layout into a JSON head plus a flat array of doubles holding entity geometry,
 * and rebuilds a layout from that pair. changeNumbers writes only the entity lists that are not,
 * by pointer, the list the before step held under the same part id. A part's "geometry" field
 * gives a list's position in write order, and type and layer strings are stored once each in the
 * head's "names". The reader checks every count and index against the numbers left and throws
 * SNAPSHOT_INVALID on any mismatch. A staged change takes its bytes in pieces, is read in batches
 * by readStaged, and is then restored by restoreStaged.
 */
#include "sheetmetal/nesting/change_numbers.hpp"

#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "sheetmetal/nesting/nesting_error.hpp"
#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::nesting {
namespace {

using sheet::SheetEntity;

// Bits of an entity's flags number; each is written and read only for the type it belongs to, so a
// reader accepts flag values 0 to 3.
enum : unsigned { CLOCKWISE = 1, CLOSED = 2 };
// type, layer, flags, x, y, r, a0, a1, point count, bulge count
constexpr size_t ENTITY_FIELDS = 10;

// A number as the snapshot text brings it back.
double asRead(double v) { return !std::isfinite(v) ? NAN : v == 0 ? 0.0 : v; }
// NaN, infinities and either zero all come back as 0, so a bulge is finite and nonzero or exactly
// 0; -0.0 and NaN both give 0.0.
double bulgeAsRead(double b) { return std::isfinite(b) && b != 0 ? b : 0.0; }

// Writes numbers in the order NumbersReader reads them: per list its entity count, then per entity
// the ten fields listed above, its points as x,y pairs and its bulges.
class NumbersWriter {
 public:
  std::vector<double> numbers;
  Json names = Json::array();

  // The number of the list among those written; a list two parts share is written once.
  size_t add(const EntityList& list) {
    const auto had = lists_.find(list.get());
    if (had != lists_.end()) return had->second;
    numbers.push_back(static_cast<double>(list->size()));
    for (const SheetEntity& e : *list) addEntity(e);
    // The size is taken before the insert, so lists are numbered 0, 1, 2 in the order they are
    // first written.
    return lists_.emplace(list.get(), lists_.size()).first->second;
  }

 private:
  std::unordered_map<std::string, size_t> nameIndex_;
  std::unordered_map<const void*, size_t> lists_;

  double name(const std::string& text) {
    // A string's index is its first position in names; repeats reuse it, so each type or layer
    // appears once in the head.
    const auto [it, added] = nameIndex_.emplace(text, nameIndex_.size());
    if (added) names.push_back(text);
    return static_cast<double>(it->second);
  }

  void addEntity(const SheetEntity& e) {
    const unsigned flags =
        (e.type == "ARC" && e.clockwise ? CLOCKWISE : 0) | (e.type == "POLYLINE" && e.closed ? CLOSED : 0);
    for (double v : {name(e.type), name(e.layer), double(flags), asRead(e.x), asRead(e.y), asRead(e.r),
                     asRead(e.a0), asRead(e.a1), double(e.points.size()), double(e.bulges.size())})
      numbers.push_back(v);
    for (const sheet::Point& p : e.points) {
      numbers.push_back(asRead(p.x));
      numbers.push_back(asRead(p.y));
    }
    for (double b : e.bulges) numbers.push_back(bulgeAsRead(b));
  }
};

[[noreturn]] void invalid() { throw NestingError(SNAPSHOT_INVALID); }

class NumbersReader {
 public:
  // count is in doubles, not bytes; at_ need not be aligned, which is why next copies each value
  // with memcpy.
  NumbersReader(const unsigned char* at, size_t count) : at_(at), left_(count) {}

  bool done() const { return left_ == 0; }

  double next() {
    if (left_ == 0) invalid();
    double v;
    std::memcpy(&v, at_, sizeof v);
    at_ += sizeof v;
    --left_;
    return v;
  }

  // A count or an index below `limit`.
  size_t below(size_t limit) {
    const double v = next();
    // The negated test also rejects NaN, since every comparison with it is false; 2.5, -1 or a
    // value equal to limit all throw.
    if (!(v >= 0 && v < static_cast<double>(limit) && v == std::floor(v))) invalid();
    return static_cast<size_t>(v);
  }

  size_t left() const { return left_; }

  // The entity count a list starts with.
  size_t listSize() { return below(left_ / ENTITY_FIELDS + 1); }

  EntityList list(const std::vector<std::string>& names) {
    // Each entity takes at least ten numbers, so with 25 numbers left (the count included)
    // listSize accepts at most 2 before anything is allocated.
    std::vector<SheetEntity> out(listSize());
    for (SheetEntity& e : out) entity(e, names);
    return std::make_shared<const std::vector<SheetEntity>>(std::move(out));
  }

  void entity(SheetEntity& e, const std::vector<std::string>& names) {
    e.type = names[below(names.size())];
    e.layer = names[below(names.size())];
    // Only values 0 to 3 pass; a bit that does not fit the type is dropped rather than rejected.
    const size_t flags = below(4);
    e.clockwise = e.type == "ARC" && (flags & CLOCKWISE);
    e.closed = e.type == "POLYLINE" && (flags & CLOSED);
    for (double* v : {&e.x, &e.y, &e.r, &e.a0, &e.a1}) *v = asRead(next());
    // Both limits are taken before each count is read, and the check below keeps the resizes
    // within the numbers left: with 6 numbers after the counts, 3 points and 1 bulge need 7 and
    // throw.
    const size_t points = below(left_ / 2 + 1);
    const size_t bulges = below(left_ + 1);
    if (points * 2 + bulges > left_) invalid();
    e.points.resize(points);
    for (sheet::Point& p : e.points) {
      p.x = asRead(next());
      p.y = asRead(next());
    }
    e.bulges.resize(bulges);
    for (double& b : e.bulges) b = bulgeAsRead(next());
  }

 private:
  const unsigned char* at_;
  size_t left_;
};

std::vector<std::string> namesOf(const Json& head) {
  const auto it = head.find("names");
  if (it == head.end() || !it->is_array()) invalid();
  std::vector<std::string> names;
  for (const Json& n : *it) {
    if (!n.is_string()) invalid();
    names.push_back(n.get<std::string>());
  }
  return names;
}

}  // namespace

ChangeNumbers changeNumbers(const NestingLayout& layout, const SessionFlags& flags, const UndoStep& before) {
  // Geometry the layout restored into has already: the first part of an id wins.
  std::unordered_map<std::string, const void*> had;
  for (const auto* list : {&before.content.parts, &before.content.tray})
    for (const auto& p : *list) had.emplace(p.id, p.entities.get());
  NumbersWriter writer;
  const auto partsJson = [&](const std::vector<NestingPart>& parts) {
    Json out = Json::array();
    for (const NestingPart& p : parts) {
      Json j = snapshotPartJson(p, false);
      const auto it = had.find(p.id);
      // A part without "geometry" relies on the list already held under its id; a list two parts
      // share is written once and both get the same index.
      if (it == had.end() || it->second != p.entities.get()) j["geometry"] = writer.add(p.entities);
      out.push_back(std::move(j));
    }
    return out;
  };
  Json head = Json::parse(snapshotHeadText(layout, flags));
  head["parts"] = partsJson(layout.parts);
  head["tray"] = partsJson(layout.tray);
  // names is moved only after both part arrays are written, since writing them is what fills it.
  head["names"] = std::move(writer.names);
  return {head.dump(), std::move(writer.numbers)};
}

Json headOf(std::string_view head) {
  Json h;
  try {
    h = Json::parse(head);
  } catch (const Json::exception&) {
    invalid();
  }
  if (!h.is_object()) invalid();
  return h;
}

void restoreWithLists(NestingLayout& layout, SessionFlags& flags, const Json& h,
                      const std::vector<EntityList>& lists) {
  const GeometryOf geometryOf = [&lists](const Json& part) -> EntityList {
    const auto it = part.find("geometry");
    if (it == part.end()) return nullptr;
    // The index must be an unsigned integer below the list count; a part without the field gives
    // restoreSnapshot a null list.
    if (!it->is_number_unsigned() || it->get<size_t>() >= lists.size()) invalid();
    return lists[it->get<size_t>()];
  };
  restoreSnapshot(layout, flags, h, geometryOf);
}

void restoreChangeNumbers(NestingLayout& layout, SessionFlags& flags, std::string_view head,
                          const unsigned char* numbers, size_t count) {
  const Json h = headOf(head);
  const std::vector<std::string> names = namesOf(h);
  std::vector<EntityList> lists;
  // Lists are read back to back until the numbers run out; a list cut short by the end throws from
  // next.
  NumbersReader reader(numbers, count);
  while (!reader.done()) lists.push_back(reader.list(names));
  restoreWithLists(layout, flags, h, lists);
}

// Holds one change arriving in pieces: bytes gets the head text in its first headBytes, then raw
// doubles up to total; partial and partialSize carry a half-read list between readStaged calls.
struct StagedChange {
  std::string bytes;
  size_t headBytes = 0;
  size_t total = 0;
  Json head;
  std::vector<std::string> names;
  NumbersReader reader{nullptr, 0};
  std::vector<EntityList> lists;
  // The list being read: its entities so far and how many it has.
  std::vector<SheetEntity> partial;
  size_t partialSize = 0;
  bool inList = false;

  bool complete() const { return bytes.size() == total; }
  size_t left() const {
    // Before all bytes arrive this is every number plus one; after, the unread numbers plus one
    // while a list is open, so 0 means every list is finished. For total 100 and headBytes 20 it
    // is 11 until complete.
    return complete() ? reader.left() + (inList ? 1 : 0) : (total - headBytes) / sizeof(double) + 1;
  }
};

namespace {

// The numbers are read once all their bytes are there (the bytes never move: room for all was made first).
size_t takeBytes(StagedChange& s, std::string_view more) {
  // Refusing bytes past total keeps every append within the room stageChange reserved.
  if (more.size() > s.total - s.bytes.size()) invalid();
  s.bytes.append(more);
  if (s.complete())
    s.reader = NumbersReader(reinterpret_cast<const unsigned char*>(s.bytes.data()) + s.headBytes,
                             (s.total - s.headBytes) / sizeof(double));
  return s.left();
}

}  // namespace

std::shared_ptr<StagedChange> stageChange(std::string_view first, size_t headBytes, size_t total) {
  // The head must lie within the first piece and the rest must be whole doubles: total 100 with
  // headBytes 20 holds 10 numbers, while headBytes 21 throws.
  if (headBytes > first.size() || first.size() > total || (total - headBytes) % sizeof(double) != 0) invalid();
  auto staged = std::make_shared<StagedChange>();
  staged->headBytes = headBytes;
  staged->total = total;
  staged->head = headOf(first.substr(0, headBytes));
  staged->names = namesOf(staged->head);
  // Reserved before the first append, so no later append reallocates under the reader.
  staged->bytes.reserve(total);
  takeBytes(*staged, first);
  return staged;
}

size_t addStaged(StagedChange& staged, std::string_view more) { return takeBytes(staged, more); }

size_t stagedLeft(const StagedChange& staged) { return staged.left(); }

size_t readStaged(StagedChange& s, size_t numbers) {
  if (!s.complete()) invalid();
  // until is the reader count to stop at, floored at 0; the entity being read may overrun it, and
  // a request of 0 reads everything.
  const size_t until = s.reader.left() > numbers ? s.reader.left() - numbers : 0;
  // The second condition closes a list whose entities are all read, an empty one included, even
  // when the target is already met.
  while (s.reader.left() > until || (s.inList && s.partial.size() == s.partialSize)) {
    if (!s.inList) {
      s.partialSize = s.reader.listSize();
      s.partial.clear();
      s.partial.reserve(s.partialSize);
      s.inList = true;
    }
    if (s.partial.size() < s.partialSize) {
      s.partial.emplace_back();
      s.reader.entity(s.partial.back(), s.names);
      continue;
    }
    s.lists.push_back(std::make_shared<const std::vector<SheetEntity>>(std::move(s.partial)));
    // Reset after the move so partial is a known empty vector for the next list.
    s.partial = {};
    s.inList = false;
  }
  return s.left();
}

void restoreStaged(NestingLayout& layout, SessionFlags& flags, StagedChange& s) {
  // Reading with a target of 0 finishes all numbers; anything left means a list was cut short.
  if (readStaged(s, 0) != 0) invalid();
  restoreWithLists(layout, flags, s.head, s.lists);
}

}  // namespace sm::nesting
