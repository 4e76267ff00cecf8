#include "sheetmetal/nesting/js_json.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "sheetmetal/number_text.hpp"
#include "sheetmetal/utf8_text.hpp"

namespace sm::nesting {
namespace {

class Reader {
 public:
  Reader(const std::string& text, const JsJsonLimits& limits) : s_(text), limits_(limits) {}

  OrderedJson document() {
    OrderedJson v = value(0);
    skipSpace();
    if (i_ != s_.size()) fail();
    return v;
  }

 private:
  [[noreturn]] void fail() { throw JsJsonError(JsJsonError::Syntax, "not JSON"); }

  void skipSpace() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }

  bool take(char c) {
    skipSpace();
    if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
    return false;
  }

  void expectWord(const char* w) {
    for (const char* p = w; *p; ++p)
      if (i_ >= s_.size() || s_[i_++] != *p) fail();
  }

  OrderedJson value(int depth) {
    skipSpace();
    if (i_ >= s_.size()) fail();
    if (++values_ > limits_.maxValues) throw JsJsonError(JsJsonError::TooMany, "too many values");
    const char c = s_[i_];
    if (c == '{' || c == '[') {
      if (depth >= limits_.maxDepth) throw JsJsonError(JsJsonError::TooDeep, "too deep");
      return c == '{' ? object(depth + 1) : array(depth + 1);
    }
    if (c == '"') return string();
    if (c == 't') return expectWord("true"), OrderedJson(true);
    if (c == 'f') return expectWord("false"), OrderedJson(false);
    if (c == 'n') return expectWord("null"), OrderedJson(nullptr);
    return number();
  }

  OrderedJson object(int depth) {
    ++i_;
    OrderedJson obj = OrderedJson::object();
    if (take('}')) return obj;
    do {
      skipSpace();
      if (i_ >= s_.size() || s_[i_] != '"') fail();
      std::string key = string();
      if (!take(':')) fail();
      obj[key] = value(depth);  // a repeated key keeps its place and takes the new value
    } while (take(','));
    if (!take('}')) fail();
    return obj;
  }

  OrderedJson array(int depth) {
    ++i_;
    OrderedJson arr = OrderedJson::array();
    if (take(']')) return arr;
    do arr.push_back(value(depth));
    while (take(','));
    if (!take(']')) fail();
    return arr;
  }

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
    std::string out;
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
        default:
          fail();
      }
    }
  }

  OrderedJson number() {
    const size_t start = i_;
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    auto digits = [&] {
      const size_t from = i_;
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
      return i_ - from;
    };
    const size_t whole = i_;
    if (!digits()) fail();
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
      if (onReference && text.has_subtype()) return (*onReference)(out, text.subtype());
      out.append(reinterpret_cast<const char*>(text.data()), text.size());
      return;
    }
    default: {
      const double d = v.get<double>();
      out += std::isfinite(d) ? numberText(d) : "null";
      return;
    }
  }
}

}  // namespace

OrderedJson parseJsJson(const std::string& text, const JsJsonLimits& limits) {
  if (text.size() > limits.maxBytes) throw JsJsonError(JsJsonError::TooLarge, "too large");
  if (!isUtf8(text)) throw JsJsonError(JsJsonError::NotUtf8, "not UTF-8");
  return Reader(text, limits).document();
}

std::string stringifyJs(const OrderedJson& value, int depth) {
  std::string out;
  write(out, value, std::string(2 * static_cast<size_t>(std::max(depth, 0)), ' '), nullptr);
  return out;
}

std::string stringifyJsPieces(const OrderedJson& value, const OnReference& onReference, int depth) {
  std::string out;
  write(out, value, std::string(2 * static_cast<size_t>(std::max(depth, 0)), ' '), &onReference);
  return out;
}

OrderedJson referenceJson(uint64_t number) {
  return OrderedJson::binary(OrderedJson::binary_t::container_type(), number);
}

std::string jsStringLiteral(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 2);
  writeString(out, text);
  return out;
}

OrderedJson writtenJson(const std::string& text) {
  return OrderedJson::binary(OrderedJson::binary_t::container_type(text.begin(), text.end()));
}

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
    if ((c & 0xC0) != 0x80) ++n;
    if (c >= 0xF0) ++n;
  }
  return n;
}

}  // namespace sm::nesting
