// Absolute G-code: profile header, one block per cut path, checks made on the
// written text so that what the controller reads is continuous and unique.
#include <cmath>
#include <set>

#include "program_text.hpp"
#include "sheetmetal/number_text.hpp"
#include "sheetmetal/sheet/mm_tolerances.hpp"

namespace sm::machine {
namespace {

// Checks in `arc` compare radii read back from the written three-decimal text against this bound,
// not against the unrounded geometry.
constexpr double WRITTEN_RADIUS_TOLERANCE = 0.002;  // radii as the controller reads them
// Any magnitude below half a thousandth prints as exactly "0.000", so the relative-centre check in
// `arc` can compare against that one text.
constexpr double ZERO_TEXT_LIMIT = 0.0005;

const char* const ARC_MISMATCH = "圆弧起点和终点半径不一致，无法安全输出";

// Pairs the chosen profile with its id; `custom` is set only for the two custom ids, which get a
// G21/G90/G17 preamble before their header.
struct Dialect {
  PostprocessorProfile profile;
  std::string id;
  bool custom = false;
};

// An absent or null postprocessor becomes plasma-generic. One that is present but not a string
// becomes an empty id, which no builtin profile matches, so it fails as unknown.
Dialect chooseProfile(const Json& config) {
  const std::string id = given(config, "postprocessor") && config["postprocessor"].is_string()
                             ? config["postprocessor"].get<std::string>()
                         : given(config, "postprocessor") ? std::string()
                                                          : std::string("plasma-generic");
  if (id == "plasma-custom" || id == "laser-custom") {
    PostprocessorProfile p =
        customProfile(config.contains("customProfile") ? config["customProfile"] : Json());
    // The machine type is the id's text before the dash, e.g. "laser-custom" gives "laser".
    p.machineType = id.substr(0, id.find('-'));
    return {p, id, true};
  }
  const PostprocessorProfile* p = builtinProfile(id);
  if (!p) throw MachineError("未知设备后处理配置");
  return {*p, id, false};
}

// "speed" wins over "feed", and 1200 is used when both are absent or null. A feed whose
// `numberText` form holds e or E is refused, so the F word built from that same text in `program`
// is plain digits.
double feedOf(const Json& config) {
  const Json v = given(config, "speed")  ? config["speed"]
                 : given(config, "feed") ? config["feed"]
                                         : Json(1200);
  const double feed = jsNumber(v);
  if (!std::isfinite(feed) || feed <= 0) throw MachineError("切割速度必须是正数");
  if (numberText(feed).find_first_of("eE") != std::string::npos)
    throw MachineError("切割速度超出机床可输出数值范围");
  return feed;
}

// A non-finite coordinate is refused here, so no written coordinate is ever "nan" or "inf".
std::string fixed3(double v) {
  if (!std::isfinite(v)) throw MachineError(BAD_COORDINATE);
  return std::fabs(v) < ZERO_TEXT_LIMIT ? "0.000" : toFixed(v, 3);
}

// Parses a written coordinate back, so the later checks use the value the controller will read.
double readBack(const std::string& text) { return std::stod(text); }

// Two points count as equal only when their three-decimal texts match, so points closer than the
// output precision merge.
struct Written {
  std::string x, y;
  std::string key() const { return x + "," + y; }
  bool operator==(const Written& o) const { return x == o.x && y == o.y; }
};

Written written(sheet::Point p) { return {fixed3(p.x), fixed3(p.y)}; }

double writtenDistance(const Written& a, double cx, double cy) {
  return std::hypot(readBack(a.x) - cx, readBack(a.y) - cy);
}

// `lines` belongs to `program`. `edges` collects the key of every line and arc written across all
// paths, so the same edge cut twice anywhere in the program is refused.
struct Writer {
  const CornerFrame& frame;
  bool absoluteCentres;
  std::string feedWord;
  std::vector<std::string>& lines;
  std::set<std::string> edges;

  void edge(const std::string& key) {
    if (!edges.insert(key).second) throw MachineError(DUPLICATE_EDGE);
  }

  void line(const Written& s, const Written& e) {
    const std::string a = s.key(), b = e.key();
    // Sorting the two endpoint keys gives A→B and B→A the same key.
    edge("L:" + std::min(a, b) + ";" + std::max(a, b));
    lines.push_back("G1 X" + e.x + " Y" + e.y + feedWord);
  }

  void arc(const sheet::PathSegment& seg, const Written& s, const Written& e) {
    const sheet::Point start = frame.map(seg.start), end = frame.map(seg.end),
                       centre = frame.map(*seg.center);
    // The arc's direction reverses whenever the corner frame mirrors the geometry.
    const bool clockwise = seg.clockwise != frame.flip();
    const Written rel = written({centre.x - start.x, centre.y - start.y});
    const Written abs = written(centre);
    // A zero radius as written is refused. In absolute mode this means the centre text equals the
    // start text; in relative mode it means both offsets print as "0.000".
    if (absoluteCentres ? abs == s : (rel.x == "0.000" && rel.y == "0.000"))
      throw MachineError("圆弧半径小于设备坐标精度0.001mm，无法安全输出");
    const double r0 = std::hypot(start.x - centre.x, start.y - centre.y);
    const double r1 = std::hypot(end.x - centre.x, end.y - centre.y);
    if (std::fabs(r0 - r1) > sheet::COINCIDENT_MM) throw MachineError(ARC_MISMATCH);
    // Rebuilds the centre the way the controller will. In absolute mode it is the written centre.
    // In relative mode it is the written start plus the written offset, e.g. start "10.000" and
    // offset "-4.999" give 5.001.
    const Written machineCentre =
        absoluteCentres ? written({readBack(abs.x), readBack(abs.y)})
                        : written({readBack(s.x) + readBack(rel.x), readBack(s.y) + readBack(rel.y)});
    const double cx = readBack(machineCentre.x), cy = readBack(machineCentre.y);
    // The radius check is repeated on the rounded ends against that centre, so a radius error that
    // appears only after rounding is caught.
    if (std::fabs(writtenDistance(s, cx, cy) - writtenDistance(e, cx, cy)) > WRITTEN_RADIUS_TOLERANCE)
      throw MachineError(ARC_MISMATCH);
    const std::string a = s.key(), b = e.key();
    // Storing the ends in sorted order with the direction flipped when swapped gives one key per
    // arc either way round. A CW arc from A to B with B before A gives "B;A;CCW", the same key as
    // a CCW arc from B to A.
    const bool swapped = b < a;
    edge("A:" + machineCentre.key() + ";" + (swapped ? b : a) + ";" + (swapped ? a : b) + ";" +
         ((clockwise != swapped) ? "CW" : "CCW"));
    const Written ij = absoluteCentres ? abs : rel;
    lines.push_back(std::string(clockwise ? "G2" : "G3") + " X" + e.x + " Y" + e.y + " I" + ij.x + " J" +
                    ij.y + feedWord);
  }

  // Each path is emitted as: a comment, a rapid to its first point, torch on, its segments, torch
  // off. `front()` needs a segment, which `writtenPath` ensures before this is called.
  void path(const sheet::CutPath& p, int number, const std::string& on, const std::string& off) {
    lines.push_back("(PATH " + std::to_string(number) + ")");
    const Written first = written(frame.map(p.segments.front().start));
    lines.push_back("G0 X" + first.x + " Y" + first.y);
    lines.push_back(on);
    Written previousEnd = first;
    for (size_t i = 0; i < p.segments.size(); ++i) {
      const sheet::PathSegment& seg = p.segments[i];
      const Written s = written(frame.map(seg.start)), e = written(frame.map(seg.end));
      // Continuity is judged on written text: a gap that rounds away passes, while any gap visible
      // at 0.001 mm throws rather than cut across it with the torch on.
      if (i > 0 && !(s == previousEnd)) throw MachineError("切割路径不连续，禁止在起弧状态下跨越断点");
      // A segment whose ends print as the same point is refused instead of written as a
      // zero-length move.
      if (s == e) throw MachineError("切割线段小于设备坐标精度0.001mm，无法安全输出");
      if (seg.isArc())
        arc(seg, s, e);
      else
        line(s, e);
      previousEnd = e;
    }
    lines.push_back(off);
  }
};

// The mode defaults to relative. The F2100 id accepts only relative, and the hypertherm id
// requires the key to be given explicitly.
std::string arcCentreMode(const Json& config, const std::string& id) {
  const bool explicitMode = given(config, "arcCenterMode");
  const Json mode = explicitMode ? config["arcCenterMode"] : Json("relative");
  if (!mode.is_string() || (mode != "relative" && mode != "absolute"))
    throw MachineError("圆心模式必须为 relative 或 absolute");
  if (id == "plasma-fangling-f2100" && mode != "relative")
    throw MachineError("方菱 F2100B 的 I/J 必须为相对圆心");
  if (id == "plasma-hypertherm" && !explicitMode)
    throw MachineError("请按 Phoenix 的 EIA I/J 设置明确选择圆心模式");
  return mode.get<std::string>();
}

// A controller reads I/J as offsets from the start point unless told
// otherwise, so absolute centres are declared in the header. QtPlasmaC states
// its mode after the torch-off line; Phoenix takes it from its own EIA setting.
bool declaresAbsoluteCentres(const std::string& id) {
  return id != "plasma-qtplasmac" && id != "plasma-hypertherm";
}

// Both keys must be given, and power must lie in (0, powerMaximum]. The power's number text
// follows " S" on the torch-on line.
std::string laserOn(const Json& config, const std::string& on) {
  const double power = jsNumber(config.value("power", Json()));
  const double maximum = jsNumber(config.value("powerMaximum", Json()));
  const bool absent = !given(config, "power") || !given(config, "powerMaximum");
  if (absent || !std::isfinite(maximum) || maximum <= 0 || !std::isfinite(power) || power <= 0 ||
      power > maximum)
    throw MachineError("激光输出须填写控制器功率上限及有效S功率值");
  const std::string text = numberText(power);
  if (text.find_first_of("eE") != std::string::npos) throw MachineError("激光功率超出机床可输出数值范围");
  return on + " S" + text;
}

// An absent list passes. Otherwise the list must be exactly ["CUT"], because only CUT paths are
// ever written.
void checkCutLayers(const Json& config) {
  if (!given(config, "cutLayers")) return;
  const Json& layers = config["cutLayers"];
  if (!layers.is_array() || layers.size() != 1 || layers[0] != "CUT")
    throw MachineError("设备程序只能切割 CUT 图层");
}

}  // namespace

// Only CUT paths with at least one segment are written and counted.
bool writtenPath(const sheet::CutPath& p) { return p.layer == "CUT" && !p.segments.empty(); }

// Every line, the last one included, ends in CR LF.
std::string crlfText(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// The configuration checks run before any text is built. The cam-std dialect leaves after the feed
// and kerf checks, so the start corner, arc mode, laser power and layer checks apply only to this
// writer.
std::string program(const std::vector<sheet::CutPath>& paths, const Json& options) {
  const Json config = options.is_object() ? options : Json::object();
  const Dialect d = chooseProfile(config);
  if (given(config, "machineType") && config["machineType"] != d.profile.machineType)
    throw MachineError("设备类型与后处理配置不一致");
  const double feed = feedOf(config);
  if (given(config, "kerf") && jsNumber(config["kerf"]) != 0) throw MachineError("当前输出尚未实现割缝补偿");
  if (d.profile.dialect == "cam-std") return camStdProgram(paths, config, feed);

  const CornerFrame frame =
      cornerMap(config.value("startCorner", Json()), config.value("stock", Json::object()));
  const bool absoluteCentres = arcCentreMode(config, d.id) == "absolute";
  const std::string on = d.profile.machineType == "laser" ? laserOn(config, d.profile.on) : d.profile.on;
  checkCutLayers(config);

  std::vector<std::string> lines;
  if (d.custom) lines.insert(lines.end(), {"G21", "G90", "G17"});
  lines.insert(lines.end(), d.profile.header.begin(), d.profile.header.end());
  if (absoluteCentres && declaresAbsoluteCentres(d.id)) lines.push_back("G90.1");
  // The torch-off line closes the header, so cutting starts from a known off state.
  lines.push_back(d.profile.off);
  // These two controllers get no F word on each move. QtPlasmaC takes its feed from the HAL
  // parameter line written below.
  const bool controllerFeed = d.id == "plasma-qtplasmac" || d.id == "plasma-hypertherm";
  if (d.id == "plasma-qtplasmac") {
    lines.push_back(absoluteCentres ? "G90.1" : "G91.1");
    lines.push_back("F#<_hal[plasmac.cut-feed-rate]>");
  }
  Writer w{frame, absoluteCentres, controllerFeed ? "" : " F" + numberText(feed), lines, {}};
  // Paths are numbered from 1 among the written ones only, so skipped non-CUT paths leave no gaps
  // in the numbering.
  int count = 0;
  for (const auto& p : paths)
    if (writtenPath(p)) w.path(p, ++count, on, d.profile.off);
  // A program with no cut path is refused instead of being written as header and end only.
  if (count == 0) throw MachineError(NO_CUT_LAYER);
  lines.push_back(d.profile.end);
  return crlfText(lines);
}

}  // namespace sm::machine
