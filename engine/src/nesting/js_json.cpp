/*
 * Reads and writes JSON text the way JavaScript does, keeping object members in the order written.
 * parseJsJson rejects text that is too long or not UTF-8. When a tree-byte limit is set, it first
 * runs TreeEstimate, one pass that predicts the heap the parsed tree would take. Only then does
 * Reader parse the text by recursive descent, counting values and nesting depth against the
 * limits. write renders a tree with two-space indentation and turns non-finite numbers into null.
 * Binary values go either to a caller's callback, for references that carry a subtype, or into the
 * output as raw text; utf16Prefix and utf16Length measure text in UTF-16 units.
 */
#include "sheetmetal/nesting/js_json.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sheetmetal/number_text.hpp"
#include "sheetmetal/utf8_text.hpp"

namespace sm::nesting {
namespace {

using Members = OrderedJson::object_t::Container;  // in order, as written
constexpr size_t WIDE_OBJECT = 32;                 // members an object holds before its keys are indexed

class Reader {
 public:
  // Keeps references to the text and the limits, so both must outlive the reader.
  Reader(const std::string& text, const JsJsonLimits& limits) : s_(text), limits_(limits) {}

  // The whole text must be exactly one value, with only whitespace after it.
  OrderedJson document() {
    OrderedJson v = value(0);
    skipSpace();
    if (i_ != s_.size()) fail();
    return v;
  }

 private:
  // Every syntax error throws the same kind and message, with no position.
  [[noreturn]] void fail() { throw JsJsonError(JsJsonError::Syntax, "not JSON"); }

  // Only the four JSON whitespace characters are skipped.
  void skipSpace() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }

  // Skips whitespace first and consumes `c` only when it matches.
  bool take(char c) {
    skipSpace();
    if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
    return false;
  }

  // Compares from the current position, whose first letter value() has not consumed, so the whole
  // word is checked; "tru" at the end of the text fails.
  void expectWord(const char* w) {
    for (const char* p = w; *p; ++p)
      if (i_ >= s_.size() || s_[i_++] != *p) fail();
  }

  OrderedJson value(int depth) {
    skipSpace();
    if (i_ >= s_.size()) fail();
    // Counted on entry, so every nested value and every member value adds one.
    if (++values_ > limits_.maxValues) throw JsJsonError(JsJsonError::TooMany, "too many values");
    const char c = s_[i_];
    if (c == '{' || c == '[') {
      // Depth counts open containers: with maxDepth 1, "[1]" parses, but "[[1]]" throws when the
      // inner bracket is reached at depth 1.
      if (depth >= limits_.maxDepth) throw JsJsonError(JsJsonError::TooDeep, "too deep");
      return c == '{' ? object(depth + 1) : array(depth + 1);
    }
    if (c == '"') return string();
    if (c == 't') return expectWord("true"), OrderedJson(true);
    if (c == 'f') return expectWord("false"), OrderedJson(false);
    if (c == 'n') return expectWord("null"), OrderedJson(nullptr);
    // Anything else is tried as a number, which fails on an unexpected character.
    return number();
  }

  OrderedJson object(int depth) {
    ++i_;
    OrderedJson obj = OrderedJson::object();
    if (take('}')) return obj;
    // The members are reached as their underlying container so that a repeated key can be replaced
    // in place by position.
    auto& members = static_cast<Members&>(*obj.get_ptr<OrderedJson::object_t*>());
    // Finding a key among the members one by one would make a wide object
    // take quadratic time; past a few members an index of keys finds it.
    std::unordered_map<std::string, size_t> index;
    do {
      skipSpace();
      if (i_ >= s_.size() || s_[i_] != '"') fail();
      std::string key = string();
      if (!take(':')) fail();
      OrderedJson v = value(depth);
      // A repeated key keeps its place and takes the new value.
      const size_t at = indexOf(members, index, key);
      if (at < members.size())
        members[at].second = std::move(v);
      else
        members.emplace_back(std::move(key), std::move(v));
    } while (take(','));
    if (!take('}')) fail();
    return obj;
  }

  // Where `key` stands among the members, or their count; the index covers
  // them all once there are more than WIDE_OBJECT, and takes `key` in.
  static size_t indexOf(Members& members, std::unordered_map<std::string, size_t>& index,
                        const std::string& key) {
    // Below WIDE_OBJECT members a linear scan is used; from WIDE_OBJECT members on, the index is
    // used.
    if (members.size() < WIDE_OBJECT) {
      for (size_t i = 0; i < members.size(); ++i)
        if (members[i].first == key) return i;
      return members.size();
    }
    // Built once from all members so far, the first time the object reaches the threshold.
    if (index.empty())
      for (size_t i = 0; i < members.size(); ++i) index.emplace(members[i].first, i);
    // emplace keeps an existing entry, so a known key answers its position; a new key is recorded
    // at members.size(), which is exactly where the caller appends it.
    return index.emplace(key, members.size()).first->second;
  }

  OrderedJson array(int depth) {
    ++i_;
    OrderedJson arr = OrderedJson::array();
    if (take(']')) return arr;
    // After a comma a value is required, so a trailing comma fails inside value().
    do arr.push_back(value(depth));
    while (take(','));
    if (!take(']')) fail();
    return arr;
  }

  // Encodes by code-point range into one to four bytes.
  static void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {  // lone surrogates too, so they survive a round trip
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Exactly four hex digits in either case; anything shorter or any other character fails.
  unsigned hex4() {
    if (i_ + 4 > s_.size()) fail();
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      const char h = s_[i_++];
      v <<= 4;
      if (h >= '0' && h <= '9')
        v |= h - '0';
      else if (h >= 'a' && h <= 'f')
        v |= h - 'a' + 10;
      else if (h >= 'A' && h <= 'F')
        v |= h - 'A' + 10;
      else
        fail();
    }
    return v;
  }

  std::string string() {
    ++i_;
    // Most texts hold no escape: taken whole, at their own size.
    size_t end = i_;
    while (end < s_.size() && s_[end] != '"' && s_[end] != '\\' &&
           static_cast<unsigned char>(s_[end]) >= 0x20)
      ++end;
    if (end < s_.size() && s_[end] == '"') {
      std::string whole = s_.substr(i_, end - i_);
      i_ = end + 1;
      return whole;
    }
    std::string out;
    out.reserve(rawLength(i_));  // escapes only shorten a text
    while (true) {
      if (i_ >= s_.size()) fail();
      const unsigned char c = s_[i_++];
      if (c == '"') return out;
      if (c < 0x20) fail();
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (i_ >= s_.size()) fail();
      const char e = s_[i_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned cp = hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && i_ + 6 <= s_.size() && s_[i_] == '\\' && s_[i_ + 1] == 'u') {
            const size_t back = i_;
            i_ += 2;
            const unsigned low = hex4();
            if (low >= 0xDC00 && low < 0xE000)
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            else
              i_ = back;
          }
          appendUtf8(out, cp);
          break;
        }
        // Any other escaped character fails.
        default:
          fail();
      }
    }
  }

  // Bytes up to the closing quote, escapes as written.
  size_t rawLength(size_t from) const {
    size_t i = from;
    while (i < s_.size() && s_[i] != '"') i += s_[i] == '\\' ? 2 : 1;
    return std::min(i, s_.size()) - from;
  }

  OrderedJson number() {
    const size_t start = i_;
    // Follows the JSON grammar: an optional minus, no plus sign, no leading zeros, and digits
    // required after a point and in an exponent.
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    auto digits = [&] {
      const size_t from = i_;
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
      return i_ - from;
    };
    const size_t whole = i_;
    if (!digits()) fail();
    // digits() found at least one digit, so s_[whole] is in range. Thus "0" and "0.5" pass but
    // "01" fails.
    if (s_[whole] == '0' && i_ - whole > 1) fail();
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      if (!digits()) fail();
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (!digits()) fail();
    }
    // strtod rounds correctly and overflows to ±HUGE_VAL, as JavaScript reads 1e400 as Infinity.
    const std::string token = s_.substr(start, i_ - start);
    // "-0" is read as negative zero.
    return OrderedJson(std::strtod(token.c_str(), nullptr));
  }

  const std::string& s_;
  size_t i_ = 0;
  size_t values_ = 0;
  const JsJsonLimits& limits_;
};

void writeString(std::string& out, const std::string& s) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = s[i];
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      default:
        break;
    }
    if (c < 0x20) {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else if (c == 0xED && i + 2 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xE0) == 0xA0) {
      // A lone surrogate: JSON.stringify escapes it.
      const unsigned cp = 0xD000 | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += hex[(cp >> shift) & 15];
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

using OnReference = std::function<void(std::string&, uint64_t)>;

// Containers span lines, with each level indented two more spaces than `indent`; empty ones are
// written as {} or []. onReference may be null.
void write(std::string& out, const OrderedJson& v, const std::string& indent,
           const OnReference* onReference) {
  switch (v.type()) {
    case OrderedJson::value_t::object: {
      if (v.empty()) return void(out += "{}");
      const std::string inner = indent + "  ";
      out += "{\n";
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ",\n";
        first = false;
        out += inner;
        writeString(out, it.key());
        out += ": ";
        write(out, it.value(), inner, onReference);
      }
      out += "\n" + indent + "}";
      return;
    }
    case OrderedJson::value_t::array: {
      if (v.empty()) return void(out += "[]");
      const std::string inner = indent + "  ";
      out += "[\n";
      for (size_t i = 0; i < v.size(); ++i) {
        if (i) out += ",\n";
        out += inner;
        write(out, v[i], inner, onReference);
      }
      out += "\n" + indent + "]";
      return;
    }
    case OrderedJson::value_t::string:
      return writeString(out, v.get_ref<const std::string&>());
    case OrderedJson::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    case OrderedJson::value_t::null:
      out += "null";
      return;
    case OrderedJson::value_t::binary: {
      const auto& text = v.get_binary();
      // A binary value with a subtype is a reference whose number is passed to the callback.
      // Without one, its bytes are written text, such as writtenJson makes, and are appended
      // unescaped.
      if (onReference && text.has_subtype()) return (*onReference)(out, text.subtype());
      out.append(reinterpret_cast<const char*>(text.data()), text.size());
      return;
    }
    // The remaining types are numbers, read as double; infinities and NaN print as null, as in
    // JSON.stringify.
    default: {
      const double d = v.get<double>();
      out += std::isfinite(d) ? numberText(d) : "null";
      return;
    }
  }
}

// A heap block of `n` bytes as the allocator hands it out: a header, rounded
// to 16, never under 32.
uint64_t block(uint64_t n) { return n == 0 ? 0 : std::max<uint64_t>(32, (n + 8 + 15) / 16 * 16); }

// Room a vector of `n` elements has after growing one at a time.
uint64_t capacity(uint64_t n) {
  // The smallest power of two not below n. For example, 5 gives 8, and 0 gives 0.
  uint64_t c = 1;
  while (c < n) c *= 2;
  return n == 0 ? 0 : c;
}

constexpr uint64_t ARRAY_SLOT = 16;      // a value
constexpr uint64_t MEMBER_SLOT = 48;     // a key text and a value
constexpr uint64_t CONTAINER_HEAD = 32;  // an array's or object's own block
constexpr uint64_t STRING_HEAD = 48;     // a text value's own block
constexpr uint64_t SHORT_TEXT = 15;      // texts kept inside their head
constexpr uint64_t INDEX_ENTRY = 80;     // a key index entry: its node and its bucket

// Texts of up to SHORT_TEXT bytes cost nothing beyond their head; longer ones take a block of
// their length plus a terminator.
uint64_t textBytes(uint64_t length) { return length > SHORT_TEXT ? block(length + 1) : 0; }

class TreeEstimate {
 public:
  TreeEstimate(const std::string& text, int maxDepth) : s_(text), maxDepth_(maxDepth) {}

  // Scans without checking syntax. Whitespace, commas and colons are skipped. An opening bracket
  // counts as a value of its parent plus its own head. A string is a key when the innermost open
  // object expects one, and a value otherwise. Any other run up to a delimiter counts as one
  // scalar value.
  uint64_t bytes() {
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ':') {
        ++i_;
      } else if (c == '{' || c == '[') {
        // Past maxDepth open containers the scan stops, and the rest of the text is not estimated.
        if (static_cast<int>(open_.size()) > maxDepth_) break;
        value();
        total_ += CONTAINER_HEAD;
        open_.push_back({c == '{', 0, c == '{', 0});
        ++i_;
      } else if (c == '}' || c == ']') {
        // A closing bracket with nothing open ends the scan.
        if (open_.empty()) break;
        close();
        ++i_;
      } else if (c == '"') {
        const uint64_t length = skipString();
        if (!open_.empty() && open_.back().object && open_.back().keyNext) {
          ++open_.back().count;  // a key: it lives in its member's slot
          open_.back().keyNext = false;
          open_.back().keyBytes += textBytes(length);
          total_ += textBytes(length);
        } else {
          value();
          total_ += STRING_HEAD + textBytes(length);
        }
      } else {
        value();
        while (i_ < s_.size() && std::string_view(",:]}\" \t\n\r").find(s_[i_]) == std::string_view::npos)
          ++i_;
      }
    }
    while (!open_.empty()) close();
    // Containers still open at the end are closed and counted, and the largest outgrown block is
    // added once.
    return total_ + growing_;
  }

 private:
  struct Open {
    bool object;
    uint64_t count;
    bool keyNext;
    uint64_t keyBytes;
  };

  // Array elements are counted here; object members are counted at their key. After any value, an
  // object next expects a key.
  void value() {
    if (open_.empty()) return;
    if (!open_.back().object) ++open_.back().count;
    open_.back().keyNext = open_.back().object;
  }

  // Its slots, and the old block it outgrew last, which is still held while
  // the elements move: the largest such counts once.
  void close() {
    const Open o = open_.back();
    open_.pop_back();
    // Example: an array of 5 elements has room for 8, giving block(128) = 144 bytes, and its
    // outgrown block of 4 slots adds block(64) = 80 to `growing_` when it is the largest.
    const uint64_t slot = o.object ? MEMBER_SLOT : ARRAY_SLOT, room = capacity(o.count);
    total_ += block(room * slot);
    // A wide object's key index: a node with its key and a bucket a member.
    // It is let go once the object is read, but is counted as kept: a wide
    // object may hold more of them.
    if (o.object && o.count >= WIDE_OBJECT) total_ += o.count * INDEX_ENTRY + o.keyBytes;
    growing_ = std::max(growing_, block(room / 2 * slot));
  }

  uint64_t skipString() {
    // Returns the raw byte count between the quotes, escapes included, and steps past the closing
    // quote.
    const size_t from = ++i_;
    while (i_ < s_.size() && s_[i_] != '"') i_ += s_[i_] == '\\' ? 2 : 1;
    const uint64_t length = std::min(i_, s_.size()) - from;
    ++i_;
    return length;
  }

  const std::string& s_;
  const int maxDepth_;
  size_t i_ = 0;
  std::vector<Open> open_;
  uint64_t total_ = 0, growing_ = 0;
};

}  // namespace

uint64_t estimatedTreeBytes(const std::string& text, int maxDepth) {
  return TreeEstimate(text, maxDepth).bytes();
}

OrderedJson parseJsJson(const std::string& text, const JsJsonLimits& limits) {
  // The cheap checks run first, and the estimate is skipped when maxTreeBytes is UINT64_MAX. An
  // estimate over the limit reports TooMany, the same kind Reader uses for too many values.
  if (text.size() > limits.maxBytes) throw JsJsonError(JsJsonError::TooLarge, "too large");
  if (!isUtf8(text)) throw JsJsonError(JsJsonError::NotUtf8, "not UTF-8");
  if (limits.maxTreeBytes != UINT64_MAX && estimatedTreeBytes(text, limits.maxDepth) > limits.maxTreeBytes)
    throw JsJsonError(JsJsonError::TooMany, "too many values");
  return Reader(text, limits).document();
}

std::string stringifyJs(const OrderedJson& value, int depth) {
  std::string out;
  // `depth` sets the starting indent at two spaces per level, with negative values taken as 0;
  // inner levels still go deeper from there.
  write(out, value, std::string(2 * static_cast<size_t>(std::max(depth, 0)), ' '), nullptr);
  return out;
}

// The same writing as stringifyJs, but references created by referenceJson are written by the
// callback, which receives their number.
std::string stringifyJsPieces(const OrderedJson& value, const OnReference& onReference, int depth) {
  std::string out;
  write(out, value, std::string(2 * static_cast<size_t>(std::max(depth, 0)), ' '), &onReference);
  return out;
}

// An empty binary value whose subtype carries the number marks a reference for stringifyJsPieces.
OrderedJson referenceJson(uint64_t number) {
  return OrderedJson::binary(OrderedJson::binary_t::container_type(), number);
}

std::string jsStringLiteral(const std::string& text) {
  std::string out;
  // Reserves an eighth extra for escapes, plus the two quotes.
  out.reserve(text.size() + text.size() / 8 + 2);
  writeString(out, text);
  return out;
}

OrderedJson writtenJson(const std::string& text) {
  // Binary with no subtype, so write pastes the text in unchanged.
  return OrderedJson::binary(OrderedJson::binary_t::container_type(text.begin(), text.end()));
}

// The longest prefix of whole characters that fits in `units` UTF-16 units; four-byte sequences
// cost two. For example, "a" followed by a four-byte character, with units 2, gives "a". A byte
// that starts no sequence counts as one unit of length one.
std::string utf16Prefix(const std::string& text, size_t units) {
  size_t used = 0, i = 0;
  while (i < text.size()) {
    const unsigned char c = text[i];
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    const size_t cost = len == 4 ? 2 : 1;
    if (used + cost > units) break;
    used += cost;
    i = std::min(text.size(), i + len);
  }
  return text.substr(0, i);
}

size_t utf16Length(const std::string& text) {
  size_t n = 0;
  for (const unsigned char c : text) {
    // Every byte that is not a continuation byte starts a character worth one unit, and a lead
    // byte of 0xF0 or more adds a second unit for the surrogate pair.
    if ((c & 0xC0) != 0x80) ++n;
    if (c >= 0xF0) ++n;
  }
  return n;
}

}  // namespace sm::nesting
