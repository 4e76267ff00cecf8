// JSON text read and written the way the page's JavaScript does it:
// JSON.parse (duplicate keys: the last value wins in the first key's place;
// every number is a double, 1e400 reads as Infinity) and
// JSON.stringify(value, null, 2).
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace sm::nesting {

using OrderedJson = nlohmann::ordered_json;

struct JsJsonLimits {
  size_t maxBytes = 64u << 20;
  int maxDepth = 64;
  size_t maxValues = SIZE_MAX;
  // What the value tree may take, by estimatedTreeBytes: a text of many tiny
  // values is refused before anything is built.
  uint64_t maxTreeBytes = UINT64_MAX;
};

// Throws JsJsonError: kind Syntax for text that is not JSON, NotUtf8 for bytes
// that are not UTF-8, TooLarge, TooDeep or TooMany for the limits.
struct JsJsonError : std::runtime_error {
  enum Kind { Syntax, NotUtf8, TooLarge, TooDeep, TooMany } kind;
  JsJsonError(Kind k, const char* what) : std::runtime_error(what), kind(k) {}
};

OrderedJson parseJsJson(const std::string& text, const JsJsonLimits& limits = {});

// The most memory parseJsJson's value tree takes for `text`, found by one
// pass that allocates nothing. The figure is the same in every build (the
// sizes are a 64-bit build's, the larger), so a text is refused in all or none.
// Values deeper than `maxDepth` are not looked at: the reader refuses them.
uint64_t estimatedTreeBytes(const std::string& text, int maxDepth = JsJsonLimits{}.maxDepth);

// Numbers by the number-text rule; strings escaped as JSON.stringify does.
// `depth` is how deep the value sits in a larger text (its indentation).
std::string stringifyJs(const OrderedJson& value, int depth = 0);

// A text as JSON.stringify writes it, quotes included.
std::string jsStringLiteral(const std::string& text);

// Text stringifyJs wrote earlier for a value at the same depth; it is copied
// as it is, so a large unchanged value is written once.
OrderedJson writtenJson(const std::string& text);

// A stand-in for a large text written elsewhere, named by a number > 0:
// stringifyJsPieces hands it to its caller instead of writing it.
OrderedJson referenceJson(uint64_t number);

// stringifyJs, with each referenceJson met passed to `onReference` together
// with the text written since the one before (which it takes and clears);
// answers the text after the last reference.
std::string stringifyJsPieces(
    const OrderedJson& value,
    const std::function<void(std::string& textBefore, uint64_t number)>& onReference, int depth = 0);

// The first `units` UTF-16 code units of a UTF-8 text, never half a surrogate pair.
std::string utf16Prefix(const std::string& text, size_t units);
// The length JavaScript gives a UTF-8 text: its UTF-16 code units.
size_t utf16Length(const std::string& text);

}  // namespace sm::nesting
