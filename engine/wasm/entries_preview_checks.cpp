// What the layout preview shows of a layout held by handle, made in one
// call: the paths never cross the boundary as JSON. A drawing brought in
// whole as one part is a hundred thousand paths, and writing them out, reading
// them back for the overlap report and again for their lengths took the
// nesting worker most of a minute.
#include <cmath>
#include <exception>
#include <optional>

#include "answer_text.hpp"
#include "entries.hpp"
#include "json_args.hpp"
#include "layout_handles.hpp"
#include "sheetmetal/machine/machine_paths.hpp"
#include "sheetmetal/nesting/auto_nest.hpp"
#include "sheetmetal/nesting/layout_checks.hpp"
#include "sheetmetal/nesting/nest_json.hpp"
#include "sheetmetal/nesting/nesting_layout.hpp"

namespace sm::api {
namespace {

using sheet::CutPath;

// The settings the preview checks with: the layout's machine settings, its
// common-edge switch and its manual cut order.
Json outputConfig(const nesting::NestingLayout& l) {
  Json config = l.machine.is_object() ? l.machine : Json::object();
  config["commonEdge"] = l.commonEdge;
  if (l.cutOrder) config["cutOrder"] = *l.cutOrder;
  return config;
}

// A kerf the preview draws as an outline needs each path's SVG data: those
// layouts are left to the caller.
bool drawsKerf(const Json& machine) {
  if (!machine.is_object() || !machine.contains("kerf")) return false;
  const Json& k = machine["kerf"];
  return !(k.is_null() || (k.is_number() && k.get<double>() <= 0));
}

std::vector<CutPath> cutOnly(std::vector<CutPath> paths) {
  std::vector<CutPath> out;
  out.reserve(paths.size());
  for (CutPath& p : paths)
    if (p.layer == "CUT") out.push_back(std::move(p));
  return out;
}

std::vector<double> lengthsOf(const std::vector<CutPath>& paths) {
  std::vector<double> out;
  out.reserve(paths.size());
  for (const CutPath& p : paths) {
    double length = 0;
    for (const auto& s : p.segments) length += sheet::segmentLength(s);
    out.push_back(length);
  }
  return out;
}

double total(const std::vector<double>& lengths) {
  double sum = 0;
  for (double l : lengths) sum += l;
  return sum;
}

void appendNumberOrNull(std::string& out, double v) {
  if (std::isfinite(v))
    appendJsonNumber(out, v);
  else
    out += "null";
}

void appendError(std::string& out, const std::string* message) {
  if (message)
    appendJsonString(out, *message);
  else
    out += "null";
}

// Each path's part, whether it is closed and where it starts.
void appendShown(std::string& out, const std::vector<CutPath>& paths) {
  out += '[';
  for (size_t i = 0; i < paths.size(); ++i) {
    const CutPath& p = paths[i];
    if (i) out += ',';
    out += "{\"partId\":";
    appendJson(out, p.partId);
    if (p.closed) out += *p.closed ? ",\"closed\":true" : ",\"closed\":false";
    out += ",\"start\":";
    if (p.segments.empty()) {
      out += "null}";
      continue;
    }
    out += "{\"x\":";
    appendNumberOrNull(out, p.segments.front().start.x);
    out += ",\"y\":";
    appendNumberOrNull(out, p.segments.front().start.y);
    out += "}}";
  }
  out += ']';
}

Json overlapJson(const std::vector<CutPath>& paths, bool shared) {
  Json out = Json::array();
  for (const auto& e : nesting::overlapReport(paths, shared)) {
    Json j{{"partA", e.partA}, {"partB", e.partB}, {"area", e.area}};
    if (e.open) j["kind"] = "open", j["length"] = e.length;
    out.push_back(j);
  }
  return finiteAnswer(out);
}

// The common edges' saving: the cut length without them less the length with them.
std::optional<double> savingOf(const nesting::NestingLayout& l, Json config,
                               const std::vector<double>& lengths) {
  if (!l.commonEdge) return std::nullopt;
  try {
    config["commonEdge"] = false;
    return total(lengthsOf(cutOnly(machine::compensatedPaths(l, config)))) - total(lengths);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// {handle} -> the checks as JSON text: {paths, error, overlap: {report,
// error}, lengths, saving, utilization}, the text "null" for a layout with
// no part on the sheet, or null when the kerf is drawn (see drawsKerf).
Json previewChecksEntry(const Json& args) {
  const nesting::NestingLayout& l = layoutByHandle(args.value("handle", Json()));
  if (drawsKerf(l.machine)) return nullptr;
  if (l.parts.empty()) return "null";
  const Json config = outputConfig(l);
  std::vector<CutPath> paths;
  std::optional<std::string> error, overlapError;
  try {
    paths = cutOnly(machine::compensatedPaths(l, config));
  } catch (const std::exception& e) {
    error = userMessage(e);
  }
  Json report = Json::array();
  try {
    report = overlapJson(paths, l.commonEdge);
  } catch (const std::exception& e) {
    overlapError = userMessage(e);
  }
  const std::vector<double> lengths = lengthsOf(paths);
  const std::optional<double> saving = savingOf(l, config, lengths);

  std::string out = "{\"paths\":";
  appendShown(out, paths);
  out += ",\"error\":";
  appendError(out, error ? &*error : nullptr);
  out += ",\"overlap\":{\"report\":";
  appendJson(out, report);
  out += ",\"error\":";
  appendError(out, overlapError ? &*overlapError : nullptr);
  out += "},\"lengths\":[";
  for (size_t i = 0; i < lengths.size(); ++i) {
    if (i) out += ',';
    appendNumberOrNull(out, lengths[i]);
  }
  out += "],\"saving\":";
  if (saving)
    appendNumberOrNull(out, *saving);
  else
    out += "null";
  try {
    const Json u = finiteAnswer(nesting::utilizationJson(nesting::utilization(l)));
    out += ",\"utilization\":";
    appendJson(out, u);
  } catch (const std::exception&) {
    // the page measures it itself
  }
  out += '}';
  return out;
}

}  // namespace

void addPreviewCheckEntries(EntryTable& t) { t["nesting.previewChecks"] = previewChecksEntry; }

}  // namespace sm::api
