// The reducer pages (r1, r2, r3, r5, r7), shared between their field file
// and their run files.
#pragma once

#include "page_table.hpp"
#include "sheetmetal/drawing/figures.hpp"
#include "sheetmetal/kernel/reducer.hpp"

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

ComponentOutput runR1(const Request& rq);
ComponentOutput runR2(const Request& rq);
ComponentOutput runR3(const Request& rq);
ComponentOutput runR5(const Request& rq);
ComponentOutput runR7(const Request& rq);

// Shared by the run steps: the three allowances with their negative check.
std::optional<ComponentOutput> readAllowances(const Request& rq, const std::string& k,
                                              sm::kernel::Allowances& a);
// The figure rows of the three allowances.
sm::drawing::fig::FigRows allowanceRows(const Request& rq, const sm::kernel::Allowances& a);
// A slant not longer than the radius difference makes a sector of a full
// turn or more that would overlap itself: no such cone can be made.
std::optional<ComponentOutput> checkSlant(const Request& rq, const std::string& slantName, double L,
                                          double Cb, double Cs);
// A development split around the circumference: the whole outline, one cut
// piece per part and the figure named "<title>（含加口、搭节[ · 圆周 n 片]）".
struct SplitDevelopment {
  sm::kernel::Records whole;
  std::vector<sm::kernel::Records> parts;
  std::string oneLabel, manyLabel, fig, figTitle;
};
void setSplitDevelopment(ComponentOutput& out, const SplitDevelopment& d);

}  // namespace sm::catalogue::reducer
