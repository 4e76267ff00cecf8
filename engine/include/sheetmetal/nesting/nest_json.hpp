// Automatic nesting's options and answer in the page's JSON form.
#pragma once

#include "sheetmetal/nesting/auto_nest.hpp"

namespace sm::nesting {

// A number where the engine wants one: absent or null is nothing; anything
// else but a number reads as NaN, so the engine's own check refuses it.
std::optional<double> numberOrNan(const Json& obj, const char* key);

// {gap?, margin?, passes?, budgetMs?, threads?} as given, the lists left
// out and nothing refused: a number of the wrong kind reads as NaN.
NestOptions nestOptionsAsGiven(const Json& options);
// The options as given with {rotations?, lanes?} for nesting `layout`:
// refused with nesting's own sentences and in its order (the gap, the
// rotations, the sheet, then the lanes), so autoNest gets typed lists. The
// numbers nesting checks later (margin, passes, budget) it still refuses.
NestOptions nestOptionsFromJson(const Json& options, const NestingLayout& layout);
Json utilizationJson(const Utilization& u);
// A stopped nesting answers {"stopped": true} alone.
Json nestResultJson(const NestResult& r);

}  // namespace sm::nesting
