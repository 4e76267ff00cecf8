// The tee pages, shared between their field file and their run file.
#pragma once

#include "page_table.hpp"

namespace sm::catalogue::tee {

// These texts are both the t3 view options and the values runT3 compares against.
inline constexpr const char* MITER_VIEW = "管斜接展开";
inline constexpr const char* PLANE_VIEW = "平面椭圆孔";

// The Fields and Groups functions build the form, and the run functions read the same ids back
// from the request.
Fields t1Fields(const std::string& mode, const Request& rq);
Fields t2Fields(const std::string& mode, const Request& rq);
Fields t3Fields(const std::string& mode, const Request& rq);
std::optional<Groups> t1Groups(const std::string& mode, const std::vector<std::string>& shown);
std::optional<Groups> t2Groups(const std::string& mode, const std::vector<std::string>& shown);
std::optional<Groups> t3Groups(const std::string& mode, const std::vector<std::string>& shown);
ComponentOutput runT1(const Request& rq);
ComponentOutput runT2(const Request& rq);
ComponentOutput runT3(const Request& rq);

}  // namespace sm::catalogue::tee
