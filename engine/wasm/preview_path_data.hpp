// A huge part's path data for the small preview: straight chains thinned and
// their points rounded to a tolerance far below a screen pixel there, so a
// drawing of hundreds of thousands of points does not cost seconds of markup.
// The geometry itself, files and the fullscreen editor keep every point.
#pragma once

#include "entries.hpp"
#include "sheetmetal/nesting/nesting_layout.hpp"

namespace sm::api {

// Null unless the entities' path data passes PREVIEW_THIN_FROM characters;
// else one path data text per entity, as pathDataOf answers, thinned.
Json previewPathData(const nesting::EntityList& entities, const Json& full, double tolerance);

// The thinned path data alone, whatever the size, without writing the full
// path data of what is thinned (a huge part's preview, its full path data
// read apart).
Json previewPathDataAlone(const nesting::EntityList& entities, double tolerance);

// The thinning tolerance for a layout: a 1/4000 of its sheet's or the part's larger side.
double previewTolerance(const nesting::NestingLayout& layout, const nesting::NestingPart& part);

}  // namespace sm::api
