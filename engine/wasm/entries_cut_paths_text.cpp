/*
 * Writes cut paths as JSON text straight into a string instead of building a Json tree.
 * appendCutPaths walks the paths; each path writes its optional area and closed flag, its layer,
 * part id and segments; each segment writes its optional arc center and direction, then its end
 * and start points. Every number goes through appendFinite, so one NaN or infinite value refuses
 * the whole request with NOT_FINITE. By then `out` may already hold partial text.
 */
#include <cmath>
#include <stdexcept>

#include "answer_text.hpp"
#include "cut_paths_text.hpp"
#include "json_args.hpp"

namespace sm::api {
namespace {

void appendFinite(std::string& out, double v) {
  if (!std::isfinite(v)) throw RequestError(NOT_FINITE);
  appendJsonNumber(out, v);
}

void appendPoint(std::string& out, const sheet::Point& p) {
  out += "{\"x\":";
  appendFinite(out, p.x);
  out += ",\"y\":";
  appendFinite(out, p.y);
  out += '}';
}

// Keys in the library's (sorted) order: center, clockwise, end, start.
void appendSegment(std::string& out, const sheet::PathSegment& s) {
  out += '{';
  // A segment without a center is written with no "clockwise" key at all; the direction is only
  // meaningful for an arc.
  if (s.center) {
    out += "\"center\":";
    appendPoint(out, *s.center);
    out += s.clockwise ? ",\"clockwise\":true," : ",\"clockwise\":false,";
  }
  out += "\"end\":";
  appendPoint(out, s.end);
  out += ",\"start\":";
  appendPoint(out, s.start);
  out += '}';
}

// Keys in the library's order: area, closed, layer, partId, segments.
void appendCutPath(std::string& out, const sheet::CutPath& p) {
  out += '{';
  if (p.area) {
    out += "\"area\":";
    appendFinite(out, *p.area);
    out += ',';
  }
  if (p.closed) out += *p.closed ? "\"closed\":true," : "\"closed\":false,";
  out += "\"layer\":";
  appendJsonString(out, p.layer);
  out += ",\"partId\":";
  // A string part id is written as text. Any other JSON value must pass requireFinite and is then
  // written as JSON.
  if (p.partId.is_string()) {
    appendJsonString(out, p.partId.get_ref<const std::string&>());
  } else {
    requireFinite(p.partId);
    appendJson(out, p.partId);
  }
  out += ",\"segments\":[";
  for (size_t i = 0; i < p.segments.size(); ++i) {
    if (i) out += ',';
    appendSegment(out, p.segments[i]);
  }
  out += "]}";
}

}  // namespace

void appendCutPaths(std::string& out, const std::vector<sheet::CutPath>& paths) {
  out += '[';
  for (size_t i = 0; i < paths.size(); ++i) {
    if (i) out += ',';
    appendCutPath(out, paths[i]);
  }
  out += ']';
}

}  // namespace sm::api
