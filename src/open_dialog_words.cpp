/*
 * Turns a file input's accept list into the open dialog's words. Each entry becomes an extension,
 * duplicates are dropped in first-seen order, and one filter label is chosen for all of them.
 */
#include "open_dialog_words.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "commands/save_file.hpp"
#include "text_checks.hpp"

namespace ovsm {
namespace {

// MIME types a browser may hand over in place of the extension the page wrote.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kMimeExtensions{{
    {"application/dxf", "dxf"},
    {"application/x-dxf", "dxf"},
    {"image/vnd.dxf", "dxf"},
    {"image/x-dxf", "dxf"},
    {"application/json", "json"},
}};

std::string extension_of(const std::string& entry) {
  const std::string lower = ascii_lower(entry);
  // ".DXF" gives "dxf"; a lone "." has size 1, falls through to the MIME table, misses it and
  // yields nothing.
  if (lower.size() > 1 && lower.front() == '.') return lower.substr(1);
  for (const auto& [mime, extension] : kMimeExtensions)
    if (lower == mime) return std::string(extension);
  return {};
}

}  // namespace

OpenDialogWords open_dialog_words(const std::vector<std::string>& accept) {
  OpenDialogWords words;
  for (const auto& entry : accept) {
    const std::string extension = extension_of(entry);
    if (!extension.empty() &&
        std::find(words.extensions.begin(), words.extensions.end(), extension) == words.extensions.end())
      words.extensions.push_back(extension);
  }
  for (const auto& extension : words.extensions) {
    const auto label = file_kind_label(extension);
    // The label stays one kind's name only while every extension has that same label; an unknown
    // extension or a second label makes it the generic one, so dxf then json ends generic. With no
    // extensions it stays empty.
    const std::string named = label ? *label : "可打开的文件";
    words.filter_label = words.filter_label.empty() || words.filter_label == named ? named : "可打开的文件";
  }
  return words;
}

}  // namespace ovsm
