/*
 * Turns a page's field groups into one or two input steps for a stepped form, and finds the set
 * prefix that a page's shown field ids share. groups() asks the registered page behaviour for its
 * groups. It treats an unknown page, a page with no groups callback, or an empty list as absent.
 * steps() then joins every group into one step, or cuts the list between two groups near half the
 * fields. flowKeys() lists the pages that supply groups.
 */
#include "sheetmetal/catalogue/flow.hpp"

#include <cmath>
#include <regex>

namespace sm::catalogue {
namespace {

constexpr size_t ONE_STEP_MAX_FIELDS = 6;
constexpr const char* ONE_STEP_NAME = "填写尺寸与加工参数";
constexpr const char* FIRST_STEP_NAME = "主体尺寸与形态";
constexpr const char* SECOND_STEP_NAME = "加工与下料设置";

// Appends the fields of the groups in [b, e) in their order to one named step; an empty range
// gives a step with no fields.
InputStep joined(Groups::const_iterator b, Groups::const_iterator e, std::string name) {
  InputStep s{std::move(name), {}};
  for (auto g = b; g != e; ++g) s.fields.insert(s.fields.end(), g->fields.begin(), g->fields.end());
  return s;
}

}  // namespace

std::optional<Groups> groups(const std::string& k, const std::string& mode,
                             const std::vector<std::string>& shown) {
  const PageSpec* p = findPage(k);
  if (!p || !p->behaviour.groups) return std::nullopt;
  auto gs = p->behaviour.groups(mode, shown);
  if (gs && gs->empty()) return std::nullopt;
  return gs;
}

std::optional<std::vector<InputStep>> steps(const std::optional<Groups>& gs) {
  if (!gs || gs->empty()) return std::nullopt;
  size_t total = 0;
  for (const auto& g : *gs) total += g.fields.size();
  // Stays one step when there is a single group (which keeps its own name) or at most six fields;
  // groups of 2, 3 and 2 fields total 7, so they are split.
  if (gs->size() == 1 || total <= ONE_STEP_MAX_FIELDS)
    return std::vector<InputStep>{
        joined(gs->begin(), gs->end(), gs->size() == 1 ? gs->front().name : ONE_STEP_NAME)};
  // The split between groups closest to half the fields; the earlier one wins a tie.
  size_t best = 1, before = 0;
  double bestDiff = INFINITY;
  // Trace for sizes 2, 3, 2 (total 7, half 3.5): i=1 gives before=2 and diff 1.5; i=2 gives
  // before=5 and diff 1.5, which is not smaller, so best stays 1 and the steps hold 2 and 5
  // fields.
  for (size_t i = 1; i < gs->size(); ++i) {
    before += (*gs)[i - 1].fields.size();
    double diff = std::fabs(static_cast<double>(before) - static_cast<double>(total) / 2.0);
    if (diff < bestDiff) bestDiff = diff, best = i;
  }
  // best lies in 1..size-1, so each of the two steps gets at least one group.
  auto cut = gs->begin() + static_cast<long>(best);
  return std::vector<InputStep>{joined(gs->begin(), cut, FIRST_STEP_NAME),
                                joined(cut, gs->end(), SECOND_STEP_NAME)};
}

std::optional<std::vector<InputStep>> steps(const std::string& k, const std::string& mode,
                                            const std::vector<std::string>& shown) {
  return steps(groups(k, mode, shown));
}

// Keys come out in the order pages() yields them.
std::vector<std::string> flowKeys() {
  std::vector<std::string> out;
  for (const auto& p : pages())
    if (p.behaviour.groups) out.push_back(p.k);
  return out;
}

std::string setPrefix(const std::string& k, const std::vector<std::string>& shown) {
  // k is placed into the pattern as regex text. The first shown id that starts with k, an
  // underscore, digits and an underscore gives the prefix; "h1_15_C" yields "h1_15_". If nothing
  // matches, the result is an empty string.
  const std::regex pattern("^" + k + "_[0-9]+_");
  std::smatch m;
  for (const auto& id : shown)
    if (std::regex_search(id, m, pattern)) return m.str(0);
  return "";
}

}  // namespace sm::catalogue
