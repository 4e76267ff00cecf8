// Input steps: the fields of a component grouped into named tasks and cut
// into at most two steps (the page's step view is built on these).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sheetmetal/catalogue/catalogue.hpp"

namespace sm::catalogue {

struct InputStep {
  std::string name;
  std::vector<std::string> fields;
};

// nullopt when the component has no entry or no list for this mode.
std::optional<Groups> groups(const std::string& k, const std::string& mode,
                             const std::vector<std::string>& shown);
// nullopt when there are no groups.
std::optional<std::vector<InputStep>> steps(const std::optional<Groups>& gs);
std::optional<std::vector<InputStep>> steps(const std::string& k, const std::string& mode,
                                            const std::vector<std::string>& shown);
// Component ids that have a group entry.
std::vector<std::string> flowKeys();

// The prefix `<k>_<digits>_` of the first shown id of a per-set page, or "".
std::string setPrefix(const std::string& k, const std::vector<std::string>& shown);

}  // namespace sm::catalogue
