// What every input to the DXF reader must lead to: a document that keeps the
// reader's promises, or a refusal with one of its own sentences. Anything else
// (another exception, a broken document) aborts, so the fuzzer keeps it.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sheetmetal/sheet/dxf_reader.hpp"
#include "sheetmetal/sheet/dxf_reader_json.hpp"

namespace sm::fuzz {

// Whole sentences, or the fixed start of those that carry a value.
inline bool isReaderSentence(std::string_view m) {
  static const char* const whole[] = {"文件是空的",
                                      "DXF 组码和值不成对",
                                      "DXF 单位声明无效",
                                      "仅接受毫米 DXF；请先按实际毫米导出",
                                      "DXF EOF 后仍有内容",
                                      "DXF SECTION 未结束",
                                      "DXF SECTION 缺少名称",
                                      "DXF SECTION/EOF 结构无效",
                                      "POLYLINE 缺少 SEQEND",
                                      "DXF 实体位于 SECTION 外",
                                      "孤立的 SEQEND",
                                      "孤立的 VERTEX",
                                      "多段线至少需要两个顶点",
                                      "排版仅支持默认 XY 平面",
                                      "仅支持二维直线/圆弧多段线",
                                      "排版仅支持 Z=0 的平面多段线",
                                      "LWPOLYLINE 顶点数与声明不符",
                                      "排版仅支持平面 XY 几何",
                                      "圆半径必须大于零",
                                      "文字高度必须大于零",
                                      "DXF 缺少 ENDSEC 或 EOF，文件可能不完整",
                                      "DXF 没有可排版的几何实体",
                                      "几何坐标超出有效范围",
                                      "DXF 文件过大，内存不足以读取；请拆分图纸后再导入",
                                      "DXF 实体过多，读取所需内存超出上限；请拆分图纸后再导入"};
  for (const char* w : whole)
    if (m == w) return true;
  if (m.rfind("DXF 组码无效：第 ", 0) == 0) return true;
  if (m.rfind("DXF 文件不完整（在第 ", 0) == 0) return true;
  if (m.rfind("暂不支持 DXF 实体：", 0) == 0) return true;
  if (m.rfind("DXF 文本编码与 ", 0) == 0) return true;
  if (m.rfind("不支持 DXF 文本编码 ", 0) == 0) return true;
  const size_t at = m.find(" 坐标无效（组码 ");
  return at != std::string_view::npos && m.size() > at && m.substr(m.size() - 3) == "）";
}

[[noreturn]] inline void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "DXF reader broke its promise: %s: %.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

inline bool inRange(double v) { return std::isfinite(v) && std::fabs(v) <= 1e7; }

inline void checkDocument(const sheet::DxfDocument& d) {
  if (d.entities.empty()) fail("accepted without geometry", "");
  for (const auto& e : d.entities) {
    for (const auto& p : e.points)
      if (!inRange(p.x) || !inRange(p.y)) fail("point out of range", e.type);
    if (e.type == "LINE" && e.points.size() != 2) fail("line points", e.type);
    if ((e.type == "ARC" || e.type == "CIRCLE") && !(e.r > 0 && std::isfinite(e.r))) fail("radius", e.type);
    if (e.type == "ARC" && !(std::isfinite(e.a0) && std::isfinite(e.a1))) fail("arc angles", e.type);
    if (e.type == "POLYLINE" && (e.points.size() < 2 || e.bulges.size() != e.points.size()))
      fail("polyline vertices", e.type);
  }
  for (const auto& a : d.annotations)
    if (!inRange(a.x) || !inRange(a.y) || !(a.height > 0) || !std::isfinite(a.angle))
      fail("annotation", a.text);
}

// A sentence shows no raw control character and no name past a readable length.
inline void checkSentence(std::string_view m) {
  constexpr size_t LONGEST = 600;  // bytes: the longest sentence with a name cut short
  if (m.size() > LONGEST) fail("sentence too long", m.substr(0, 80));
  for (char c : m)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) fail("raw control character", m);
}

// Reads the bytes as the native front end does (the text encoding chosen,
// UTF-8 checked), and the raw bytes as well, since the reader itself must
// hold for any input. The answer written piece by piece is the tree's dump.
inline void checkDxfInput(std::string_view bytes) {
  for (bool strict : {true, false}) {
    try {
      if (strict) {
        const sheet::DxfTextEncoding enc = sheet::dxfTextEncoding(bytes);
        if (enc.encoding != "" && enc.encoding != "utf-8") continue;  // decoded by iconv or the browser
        if (enc.encoding == "utf-8") sheet::requireDxfUtf8(bytes, enc.codePage);
      }
      const sheet::DxfDocument d = sheet::parseDxfR12(bytes);
      checkDocument(d);
      if (strict) {
        std::string written;
        sheet::writeDxfDocumentJson(d, [&](std::string_view piece) { written += piece; });
        if (written != nlohmann::json(d).dump()) fail("written answer differs", "");
      }
    } catch (const sheet::GeometryError& e) {
      if (!isReaderSentence(e.what())) fail("unknown refusal", e.what());
      checkSentence(e.what());
    } catch (const std::exception& e) {
      fail("unexpected exception", e.what());
    }
  }
}

}  // namespace sm::fuzz
