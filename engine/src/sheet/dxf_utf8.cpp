// Strict UTF-8, as a fatal decoder takes it: no overlong forms, no
// surrogates, nothing beyond U+10FFFF, no cut-off sequence.
#include "sheet/dxf_utf8.hpp"

#include "sheetmetal/sheet/dxf_reader.hpp"
#include "sheetmetal/utf8_text.hpp"

namespace sm::sheet {

std::string dxfEncodingMismatch(std::string_view codePage) {
  return "DXF 文本编码与 " + std::string(codePage) + " 不符；请核对来源并重新导出";
}

bool validUtf8(std::string_view bytes) {
  return isUtf8(bytes);
}

std::string_view requireDxfUtf8(std::string_view bytes, std::string_view codePage) {
  if (!validUtf8(bytes)) throw GeometryError(dxfEncodingMismatch(codePage));
  return bytes;
}

}  // namespace sm::sheet
