// Automatic nesting's options and answer in the page's JSON form.
#pragma once

#include "sheetmetal/nesting/auto_nest.hpp"

namespace sm::nesting {

// A number where the engine wants one: absent or null is nothing; anything
// else but a number reads as NaN, so the engine's own check refuses it.
std::optional<double> numberOrNan(const Json& obj, const char* key);

// {gap?, rotations?, margin?, passes?, threads?}; a value of the wrong kind reads as NaN (or an
// invalid rotation list) so nesting refuses it with its own sentence.
NestOptions nestOptionsFromJson(const Json& options);
Json utilizationJson(const Utilization& u);
// A stopped nesting answers {"stopped": true} alone.
Json nestResultJson(const NestResult& r);

}  // namespace sm::nesting
