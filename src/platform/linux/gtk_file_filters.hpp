// File filters for the GTK file choosers, named in the page's words.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace ovsm::platform {

// GTK 3 patterns match case-sensitively: "dxf" gives "*.[dD][xX][fF]".
std::string any_case_pattern(const std::string& extension);

// A floating filter (the chooser that adds it takes it).
GtkFileFilter* file_filter(const std::string& label, const std::vector<std::string>& patterns);

}  // namespace ovsm::platform
