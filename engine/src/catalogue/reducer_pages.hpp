// The reducer pages (r1, r2, r3, r5, r7), shared between their field file
// and their run files.
#pragma once

#include "page_table.hpp"

namespace sm::catalogue::reducer {

Fields r1Fields(const std::string& mode, const Request& rq);
Fields r2Fields(const std::string& mode, const Request& rq);
Fields r3Fields(const std::string& mode, const Request& rq);
Fields r5Fields(const std::string& mode, const Request& rq);
Fields r7Fields(const std::string& mode, const Request& rq);
std::optional<Groups> r1Groups(const std::string& mode, const std::vector<std::string>& shown);
std::optional<Groups> r2Groups(const std::string& mode, const std::vector<std::string>& shown);
std::optional<Groups> r3Groups(const std::string& mode, const std::vector<std::string>& shown);
std::optional<Groups> r5Groups(const std::string& mode, const std::vector<std::string>& shown);
std::optional<Groups> r7Groups(const std::string& mode, const std::vector<std::string>& shown);

}  // namespace sm::catalogue::reducer
