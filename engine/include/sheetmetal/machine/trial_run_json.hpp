// JSON form of the trial run, with the field names the playback reads.
#pragma once

#include "sheetmetal/machine/trial_run.hpp"

namespace sm::machine {

void to_json(Json& j, const TrialLeg& leg);
void from_json(const Json& j, TrialLeg& leg);
void to_json(Json& j, const TrialRun& run);
void to_json(Json& j, const LegPosition& p);

}  // namespace sm::machine
