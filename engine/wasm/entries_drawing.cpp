// Drawing entry points (see drawing-entries.md): `figure` draws one figure of a
// component run; `drawingOps` runs builder operations for tests.
#include <cmath>
#include <stdexcept>

#include "answer_text.hpp"
#include "component_request.hpp"
#include "entries.hpp"
#include "entries_drawing_json.hpp"
#include "json_args.hpp"
#include "sheetmetal/component_drawing/figure.hpp"
#include "sheetmetal/drawing/solid_picture.hpp"
#include "sheetmetal/sheet/geometry_json.hpp"

namespace sm::api {
namespace {

namespace dr = sm::drawing;

// Only a JSON boolean true counts; a string "true" or the number 1 reads as false.
bool argFlag(const Json& args, const char* name) {
  return args.contains(name) && args[name].is_boolean() && args[name].get<bool>();
}

// The page and component request come from the nested "request" object, while which (default 1),
// tau (default 0), view, gid and capture come from the outer arguments.
dr::FigureRequest parseFigureRequest(const Json& args) {
  if (!args.contains("request") || !args["request"].is_object()) throw RequestError("缺少构件请求 request");
  const Json& r = args["request"];
  dr::FigureRequest req;
  req.page = &pageArg(r);
  req.rq = requestArg(r);
  req.which = argCount(args, "which", 1);
  req.tau = argNumber(args, "tau", 0);
  if (args.contains("view") && args["view"].is_object()) {
    const Json& v = args["view"];
    if (v.contains("yaw") && v["yaw"].is_number()) req.yaw = v["yaw"].get<double>();
    // A missing elevation is drawn at the default one.
    req.el = v.contains("el") && v["el"].is_number() ? v["el"].get<double>() : NAN;
  }
  req.gid = gidArg(args);
  req.capture = argFlag(args, "capture");
  return req;
}

// {capture?, gid, kind, name, svg, zones}, written straight onto the answer in
// the library's member order: a keystroke's figure is mostly markup and
// zones, never worth a tree. With `segNumbers` the zones' segments come as
// numbers beside the answer: thousands of them are cheaper copied than
// written, decoded and parsed as text. With `svgApart` the markup is the text
// beside the answer, as it is, and the answer has no svg.
void figureEntry(const Json& args, std::string& answer) {
  const dr::FigureRequest req = parseFigureRequest(args);
  const bool segNumbers = argFlag(args, "segNumbers");
  const bool svgApart = argFlag(args, "svgApart");
  dr::FigureAnswer a = dr::drawFigure(req);
  // The reserve is only a capacity hint: each segment counts 4 numbers, each point 2, each row 4.
  // For an 8000-byte svg and 100 segments: 8000 + 1000 for escapes + 24·400 + 1024 = 19624 bytes.
  size_t numbers = 0;  // a number's text is at most about 24 bytes
  for (const auto& [id, list] : a.zones)
    for (const auto& z : list) numbers += 4 * z.segs.size() + 2 * z.pts.size() + 4 * z.rows.size();
  answer.reserve(answer.size() + (svgApart ? 0 : a.svg.size() + a.svg.size() / 8) + 24 * numbers + 1024);
  answer += '{';
  // Members are appended in this fixed order (capture, gid, kind, name, svg, zones); reordering
  // these steps changes the answer's key order.
  if (a.capture) {
    answer += "\"capture\":";
    appendJson(answer, captureJson(*a.capture));
    answer += ',';
  }
  // The gid written is the drawing's next free id after this figure, for the page's next request.
  answer += "\"gid\":" + std::to_string(a.nextGid) + ",\"kind\":";
  appendJsonString(answer, a.kind);
  answer += ",\"name\":";
  appendJsonString(answer, a.name);
  if (svgApart) {
    // The markup is moved out, so `a.svg` must not be read after this.
    answerText() = std::move(a.svg);
  } else {
    answer += ",\"svg\":";
    appendJsonString(answer, a.svg);
  }
  answer += ",\"zones\":";
  // With segNumbers, the segment numbers go to the shared number buffer; otherwise a null buffer
  // keeps them in the text.
  appendZonesJson(answer, a.zones, segNumbers ? &answerNumbers() : nullptr);
  answer += '}';
}

// ---- rolledView: the rolled view as numbers --------------------------------

void packPoints(const std::vector<dr::Pt>& pts, std::vector<double>& out) {
  for (const auto& p : pts) out.insert(out.end(), {p[0], p[1]});
}

// Faces: [count, fill opacity, x, y…]; then strokes: [count, ink (0 --fig,
// 1 --mark), width, opacity, closed, x, y…]; all in the frame's units.
void packPicture(const dr::SolidPicture& pic, std::vector<double>& out) {
  // A face with 3 points and opacity 0.5 packs as [3, 0.5, x0, y0, x1, y1, x2, y2], 8 numbers. A
  // closed mark stroke with 2 points packs as [2, 1, width, opacity, 1, x0, y0, x1, y1].
  for (const auto& f : pic.faces) {
    out.insert(out.end(), {static_cast<double>(f.pts.size()), f.opacity});
    packPoints(f.pts, out);
  }
  for (const auto& s : pic.strokes) {
    out.insert(out.end(), {static_cast<double>(s.pts.size()), s.ink == dr::Ink::Mark ? 1.0 : 0.0, s.width,
                           s.opacity, s.closed ? 1.0 : 0.0});
    packPoints(s.pts, out);
  }
}

Json rolledViewEntry(const Json& args) {
  const dr::FigureRequest req = parseFigureRequest(args);
  // The scope must exist before drawFigure runs so the solid picture is collected. Without a
  // picture, the request is refused with a message naming the page.
  dr::SolidPictureScope scope;
  const dr::FigureAnswer a = dr::drawFigure(req);
  if (!scope.picture())
    throw RequestError("“" + req.page->name + "”的立体卷圆视图还不能显示，请看平面展开图");
  const dr::SolidPicture& pic = *scope.picture();
  std::vector<double>& numbers = answerNumbers();
  packPicture(pic, numbers);
  // "numbers" is the buffer's whole size after packing, so it also counts anything already held
  // there.
  return {{"kind", a.kind},
          {"name", a.name},
          {"frame", pic.frame},
          {"faceWidth", pic.faceWidth},
          {"faceStrokeOpacity", dr::FACE_STROKE_OPACITY},
          {"faces", pic.faces.size()},
          {"strokes", pic.strokes.size()},
          {"numbers", numbers.size()}};
}

// ---- drawingOps: builder operations as data ---------------------------------

struct OpsRun {
  // sp is the scale handed to the styles. results gathers the answers of every op, nested captures
  // included.
  double sp = 100;
  Json results = Json::array();
};

// A missing or null argument gives the fallback; any other non-number refuses the request, naming
// the operation.
double num(const Json& op, size_t i, double fallback = 0) {
  if (op.size() <= i || op[i].is_null()) return fallback;
  if (!op[i].is_number()) throw RequestError("操作参数必须是数值：" + op[0].get<std::string>());
  return op[i].get<double>();
}

std::string text(const Json& op, size_t i) {
  return op.size() > i && op[i].is_string() ? op[i].get<std::string>() : "";
}

std::optional<std::string> lyr(const Json& op, size_t i) {
  if (op.size() <= i || !op[i].is_string()) return std::nullopt;
  return op[i].get<std::string>();
}

// Known names come from STY(sp), and "ref" comes from REF(sp); any other text, including an empty
// one, is handed to styleOf.
dr::Style style(const Json& op, size_t i, double sp) {
  const std::string s = text(op, i);
  const dr::Styles st = dr::STY(sp);
  if (s == "net") return st.net;
  if (s == "thin") return st.thin;
  if (s == "bend") return st.bend;
  if (s == "axis") return st.axis;
  if (s == "seam") return st.seam;
  if (s == "ref") return dr::REF(sp);
  return dr::styleOf(s);
}

// Each point needs at least two numbers; a shorter entry makes at() throw.
std::vector<dr::Pt> pts(const Json& op, size_t i) {
  std::vector<dr::Pt> p;
  if (op.size() > i && op[i].is_array())
    for (const auto& q : op[i]) p.push_back({q.at(0).get<double>(), q.at(1).get<double>()});
  return p;
}

dr::TxtOpt txtOpt(const Json& o) {
  dr::TxtOpt t;
  if (!o.is_object()) return t;
  if (o.contains("n")) t.n = o["n"].get<int>();
  if (o.contains("tableLabel")) t.tableLabel = o["tableLabel"].get<std::string>();
  t.c = o.value("c", t.c);
  t.s2 = o.value("s2", t.s2);
  t.w = o.value("w", t.w);
  t.rot = o.value("rot", t.rot);
  t.a = o.value("a", t.a);
  t.dy = o.value("dy", t.dy);
  return t;
}

// A bare number sets only the side. In an object, a missing "rot" sets false rather than keeping
// DimOpt's default.
dr::DimOpt dimOpt(const Json& o) {
  dr::DimOpt d;
  if (o.is_number()) d.side = o.get<double>();
  if (!o.is_object()) return d;
  d.side = o.value("side", d.side);
  if (o.contains("n")) d.n = o["n"].get<int>();
  d.rot = o.value("rot", false);
  if (o.contains("off")) d.off = o["off"].get<double>();
  d.s2 = o.value("s2", d.s2);
  if (o.contains("print")) d.print = o["print"].get<std::string>();
  return d;
}

std::string runOps(const Json& ops, OpsRun& run);

// Each op is [name, args…], and missing trailing arguments take the helpers' fallbacks. "span",
// "out" and "capture" add to run.results.
void runOp(dr::Dwg& d, const Json& op, OpsRun& run, std::string& svg) {
  if (!op.is_array() || op.empty() || !op[0].is_string()) throw RequestError("操作必须是 [名称, 参数…]");
  const std::string name = op[0].get<std::string>();
  const double sp = run.sp;
  if (name == "recScale") {
    d.recScale(num(op, 1), num(op, 2));
  } else if (name == "hot") {
    std::vector<dr::Seg> segs;
    if (op.size() > 1 && op[1].is_array()) segs = op[1].get<std::vector<dr::Seg>>();
    std::vector<std::pair<std::string, std::string>> rows;
    if (op.size() > 3 && op[3].is_array())
      for (const auto& r : op[3]) rows.push_back({r.at(0).get<std::string>(), r.at(1).get<std::string>()});
    d.hot(segs, text(op, 2), rows, pts(op, 4));
  } else if (name == "poly") {
    d.poly(pts(op, 1), style(op, 2, sp), op.size() > 3 && op[3].is_boolean() && op[3].get<bool>(),
           lyr(op, 4));
  } else if (name == "line") {
    d.line(num(op, 1), num(op, 2), num(op, 3), num(op, 4), style(op, 5, sp), lyr(op, 6));
  } else if (name == "dot") {
    d.dot(num(op, 1), num(op, 2), num(op, 3), text(op, 4));
  } else if (name == "circle") {
    d.circle(num(op, 1), num(op, 2), num(op, 3), style(op, 4, sp), lyr(op, 5));
  } else if (name == "contour") {
    std::vector<dr::ArcOf> arcs;
    if (op.size() > 2 && op[2].is_array())
      for (const auto& a : op[2])
        arcs.push_back({{a.at("c").at(0).get<double>(), a.at("c").at(1).get<double>()},
                        a.at("r").get<double>(),
                        a.at("a0").get<double>(),
                        a.at("a1").get<double>(),
                        a.at("i0").get<int>(),
                        a.at("i1").get<int>()});
    d.contour(pts(op, 1), arcs, style(op, 3, sp), op.size() > 4 && op[4].is_boolean() && op[4].get<bool>(),
              lyr(op, 5));
  } else if (name == "txt") {
    d.txt(num(op, 1), num(op, 2), text(op, 3), txtOpt(op.size() > 4 ? op[4] : Json()));
  } else if (name == "dim") {
    d.dim(num(op, 1), num(op, 2), num(op, 3), num(op, 4), text(op, 5),
          dimOpt(op.size() > 6 ? op[6] : Json()));
  } else if (name == "span") {
    run.results.push_back({{"span", d.span()}});
  } else if (name == "out") {
    std::optional<std::array<double, 4>> box;
    if (op.size() > 3 && op[3].is_array()) box = op[3].get<std::array<double, 4>>();
    // The first argument defaults to 0.05, and the flag is true unless explicitly false. The
    // markup is recorded in results and also kept as the run's last svg.
    svg = d.out(num(op, 1, 0.05), !(op.size() > 2 && op[2].is_boolean() && !op[2].get<bool>()), box);
    run.results.push_back({{"svg", svg}});
  } else if (name == "throw") {
    throw RequestError(text(op, 1));
  } else if (name == "capture") {
    // The inner ops run through runOps on a fresh builder, sharing sp and results with this run.
    const bool grid = op.size() > 1 && op[1].is_object() && op[1].value("grid", false);
    const Json inner = op.size() > 2 ? op[2] : Json::array();
    auto cap = dr::collectFig([&] { return runOps(inner, run); }, grid);
    run.results.push_back({{"capture", captureJson(cap)}});
  } else if (name == "try") {
    // op.at(1) is inside the try, so a missing inner op is caught and recorded as an error like
    // any other std::exception, and the run continues.
    try {
      runOp(d, op.at(1), run, svg);
    } catch (const std::exception& e) {
      run.results.push_back({{"error", reportedMessage(e)}});
    }
  } else {
    throw RequestError("未知的绘图操作：" + name);
  }
}

// Runs the operations on one new builder; answers its last markup.
std::string runOps(const Json& ops, OpsRun& run) {
  if (!ops.is_array()) throw RequestError("ops 必须是操作列表");
  dr::Dwg d;
  std::string svg;
  for (const auto& op : ops) runOp(d, op, run, svg);
  return svg;
}

// An absent or null "screenCut" means no overlay. The scale defaults to 1 and must be positive;
// NaN is refused too, since !(NaN > 0) holds.
std::optional<dr::ScreenCut> screenCutArg(const Json& args) {
  if (!args.contains("screenCut") || args["screenCut"].is_null()) return std::nullopt;
  const Json& s = args["screenCut"];
  dr::ScreenCut c;
  c.entities = s.at("entities").get<std::vector<sm::sheet::SheetEntity>>();
  c.scale = argNumber(s, "scale", 1);
  if (!(c.scale > 0)) throw RequestError("数值参数无效：scale");
  return c;
}

Json drawingOpsEntry(const Json& args) {
  OpsRun run;
  run.sp = argNumber(args, "sp", 100);
  // The session and overlay scopes live for the whole run, so the zones and next gid read at the
  // end include every op, captured ones too.
  dr::SessionScope session(gidArg(args));
  dr::ScreenCutScope overlay(screenCutArg(args));
  const Json ops = args.contains("ops") ? args["ops"] : Json::array();
  Json j;
  // A capture object wraps the whole op list in collectFig; otherwise the ops run directly and
  // only results, zones and gid are answered.
  if (args.contains("capture") && args["capture"].is_object()) {
    const bool grid = args["capture"].value("grid", false);
    j["capture"] = captureJson(dr::collectFig([&] { return runOps(ops, run); }, grid));
  } else {
    runOps(ops, run);
  }
  j["results"] = run.results;
  j["zones"] = zonesJson(session.session().zones);
  j["gid"] = session.session().nextGid;
  return j;
}

}  // namespace

void addDrawingTextEntries(TextEntryTable& t) { t["figure"] = figureEntry; }

void addDrawingEntries(EntryTable& t) {
  t["drawingOps"] = drawingOpsEntry;
  t["rolledView"] = rolledViewEntry;
}

// The page's next drawing id: a whole number from 1 on.
long gidArg(const Json& args) {
  // It defaults to 1 and must be a whole number from 1 to 9e15: 2.5 and 0 are refused. The bound
  // keeps the value exact in a double and within long.
  const double g = argNumber(args, "gid", 1);
  if (g < 1 || g != std::floor(g) || g > 9e15) throw RequestError("图号计数 gid 必须是正整数");
  return static_cast<long>(g);
}

sm::drawing::FigureRequest figureRequestArg(const Json& args) { return parseFigureRequest(args); }

}  // namespace sm::api
