// The kernel's shared helpers for the page: {"fn": name, "args": [...]}.
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

#include "entries.hpp"
#include "sheetmetal/kernel/common.hpp"

namespace sm::api {
namespace {

using namespace sm::kernel;

// Only JSON numbers are accepted, and NaN and infinities are then refused, so every helper below
// gets finite doubles; a string such as "3" throws instead of being converted.
double num(const Json& v) {
  if (!v.is_number()) throw RequestError("参数必须是有限数值");
  const double x = v.get<double>();
  if (!std::isfinite(x)) throw RequestError("参数必须是有限数值");
  return x;
}

// A point must be exactly a two-element array: [1, 2, 3] or an {x, y} object throws.
Pt pt(const Json& v) {
  if (!v.is_array() || v.size() != 2) throw RequestError("点必须是 [x, y]");
  return {num(v[0]), num(v[1])};
}

// An empty array gives an empty polyline, and one bad point throws for the whole list.
Polyline poly(const Json& v) {
  if (!v.is_array()) throw RequestError("点列必须是数组");
  Polyline out;
  for (const auto& p : v) out.push_back(pt(p));
  return out;
}

std::vector<double> nums(const Json& v) {
  if (!v.is_array()) throw RequestError("数值列必须是数组");
  std::vector<double> out;
  for (const auto& x : v) out.push_back(num(x));
  return out;
}

// The value must be a whole number from 1 to 100000: 12.0 passes as 12, while 12.5 and 0 throw.
// The upper bound also keeps the int cast in range.
int count(const Json& v) {
  const double n = num(v);
  if (n != std::floor(n) || n < 1 || n > 100000) throw RequestError("分段数无效");
  return static_cast<int>(n);
}

// Quarter orders need n a positive multiple of 4.
int quarterCount(const Json& v) {
  const int n = count(v);
  if (n % 4 != 0) throw RequestError("分段数必须是 4 的倍数");
  return n;
}

// Valid station numbers run from 0 to limit - 1: with limit 12, 11 passes and 12 throws.
int index(const Json& v, int limit) {
  const double i = num(v);
  if (i != std::floor(i) || i < 0 || i >= limit) throw RequestError("站号无效");
  return static_cast<int>(i);
}

// A missing argument throws here, rather than reaching a helper as null.
const Json& arg(const Json& args, size_t i) {
  if (!args.is_array() || i >= args.size()) throw RequestError("缺少参数");
  return args[i];
}

using Helper = std::function<Json(const Json&)>;

// The table is a function-local static, built once on the first call and shared by every later
// lookup.
const std::map<std::string, Helper>& helpers() {
  static const std::map<std::string, Helper> table{
      {"polyArea", [](const Json& a) { return Json(polyArea(poly(arg(a, 0)))); }},
      {"bboxOf",
       [](const Json& a) {
         const BBox b = bboxOf(poly(arg(a, 0)));
         return Json{{"x0", b.x0}, {"y0", b.y0}, {"x1", b.x1}, {"y1", b.y1}, {"w", b.w}, {"h", b.h}};
       }},
      {"dedupe", [](const Json& a) { return Json(dedupe(poly(arg(a, 0)))); }},
      {"cutPolyline", [](const Json& a) { return Json(cutPolyline(poly(arg(a, 0)), arg(a, 1).get<bool>())); }},
      {"lineHit",
       [](const Json& a) {
         const auto hit = lineHit(pt(arg(a, 0)), pt(arg(a, 1)), pt(arg(a, 2)), pt(arg(a, 3)));
         return hit ? Json(*hit) : Json(nullptr);
       }},
      {"placeTri",
       [](const Json& a) {
         std::optional<Pt> prev;
         // The fifth argument is optional and read directly, not through arg: a shorter list or a
         // null leaves prev empty.
         if (a.size() > 4 && !a[4].is_null()) prev = pt(a[4]);
         return Json(placeTri(pt(arg(a, 0)), pt(arg(a, 1)), num(arg(a, 2)), num(arg(a, 3)), prev));
       }},
      {"vMark",
       [](const Json& a) {
         return Json(vMark(pt(arg(a, 0)), pt(arg(a, 1)), num(arg(a, 2)), pt(arg(a, 3)), num(arg(a, 4)),
                           num(arg(a, 5))));
       }},
      {"lapWrapValue",
       [](const Json& a) { return Json(lapWrapValue(nums(arg(a, 0)), nums(arg(a, 1)), num(arg(a, 2)))); }},
      {"seqSide", [](const Json& a) { return Json(seqSide(quarterCount(arg(a, 0)))); }},
      {"seqTop", [](const Json& a) { return Json(seqTop(quarterCount(arg(a, 0)))); }},
      {"seqEnd", [](const Json& a) { return Json(seqEnd(count(arg(a, 0)))); }},
      {"stadiumSeq",
       [](const Json& a) {
         const Json& sp = arg(a, 1);
         // The station count is read first because each of the three station numbers is checked
         // against it.
         const int nSt = count(arg(a, 0));
         const StadiumSeq s = stadiumSeq(nSt, {index(sp.at(0), nSt), index(sp.at(1), nSt), index(sp.at(2), nSt)},
                                         num(arg(a, 2)), num(arg(a, 3)));
         return Json{{"idx", s.idx}, {"pos", s.pos}};
       }},
  };
  return table;
}

Json kernelHelper(const Json& request) {
  const std::string fn = request.value("fn", "");
  auto it = helpers().find(fn);
  // A request without fn looks up an empty name, finds no helper and throws with that name.
  if (it == helpers().end()) throw RequestError("未知的几何函数：" + fn);
  // Missing args become an empty array, so any helper that needs an argument throws through arg.
  return it->second(request.contains("args") ? request["args"] : Json::array());
}

}  // namespace

void addKernelHelperEntries(EntryTable& t) { t["kernel.helper"] = kernelHelper; }

}  // namespace sm::api
