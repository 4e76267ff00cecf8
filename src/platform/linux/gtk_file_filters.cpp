/*
 * Builds the GTK file-chooser filters and the case-blind glob patterns they match.
 */
#include "gtk_file_filters.hpp"

namespace ovsm::platform {

std::string any_case_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    // Characters with no ASCII upper form, such as digits, stay as they are; only letters become a
    // two-character class like "[dD]".
    const char upper = static_cast<char>(g_ascii_toupper(c));
    pattern += upper == c ? std::string(1, c) : std::string("[") + c + upper + "]";
  }
  return pattern;
}

GtkFileFilter* file_filter(const std::string& label, const std::vector<std::string>& patterns) {
  GtkFileFilter* f = gtk_file_filter_new();
  gtk_file_filter_set_name(f, label.c_str());
  for (const auto& pattern : patterns) gtk_file_filter_add_pattern(f, pattern.c_str());
  return f;
}

}  // namespace ovsm::platform
