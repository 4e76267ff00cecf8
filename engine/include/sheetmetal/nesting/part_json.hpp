// A part as the page sees it: {id, unit, entities, transform, label?,
// material?, thickness?, source?}. Read back, it is the same part.
#pragma once

#include "sheetmetal/nesting/nesting_layout.hpp"

namespace sm::nesting {

Json partJson(const NestingPart& p);
// The same less "entities": what an edit of a part's pose answers (a drawing
// brought in whole is one part of tens of megabytes).
Json partWithoutEntities(const NestingPart& p);
NestingPart partFromJson(const Json& j);

}  // namespace sm::nesting
