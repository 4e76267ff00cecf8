// The square-to-round pages (s1, s2), shared between their field file and
// their run file.
#pragma once

#include "page_table.hpp"

namespace sm::catalogue::sq2r {

Fields s1Fields(const std::string& mode, const Request& rq);
Fields s2Fields(const std::string& mode, const Request& rq);
std::optional<Groups> s1Groups(const std::string& mode, const std::vector<std::string>& shown);
std::optional<Groups> s2Groups(const std::string& mode, const std::vector<std::string>& shown);
ComponentOutput runS1(const Request& rq);
ComponentOutput runS2(const Request& rq);

}  // namespace sm::catalogue::sq2r
