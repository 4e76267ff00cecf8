// What a native command answers: a text, no value, or an error text. The
// dispatcher maps it to the page's promise (string, null, rejection).
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace ovsm {

struct Outcome {
  enum class Kind { Text, None, Error };
  Kind kind = Kind::None;
  std::string text;

  static Outcome value(std::string t) { return {Kind::Text, std::move(t)}; }
  static Outcome none() { return {Kind::None, {}}; }
  static Outcome error(std::string t) { return {Kind::Error, std::move(t)}; }
  bool operator==(const Outcome&) const = default;
};

// A value or an error text, for the steps inside a command.
template <typename T>
struct Result {
  std::optional<T> value;
  std::string error;

  static Result ok(T v) { return {std::move(v), {}}; }
  static Result fail(std::string e) { return {std::nullopt, std::move(e)}; }
  explicit operator bool() const { return value.has_value(); }
};

struct Done {};

}  // namespace ovsm
