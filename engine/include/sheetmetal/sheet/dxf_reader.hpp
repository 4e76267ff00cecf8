// Reading outside DXF drawings into millimetre entities: the strict two-
// dimensional subset a cutting path can use, from the ENTITIES section only.
// Every refusal is a GeometryError carrying the operator's sentence.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::sheet {

struct DxfDocument {
  std::string unit = "mm";  // always millimetres
  double scale = 1;         // always 1:1
  bool unitsDeclared = false;
  std::vector<SheetEntity> entities;
  std::vector<SheetAnnotation> annotations;  // from TEXT
  std::vector<std::string> warnings;         // in the order met, repeats kept
};

DxfDocument parseDxfR12(std::string_view text);

// The same read, handing each entity to `take` as it is made instead of
// holding it: the answer comes back with no entities. A refusal may come
// after some entities were handed over; they are then not part of any answer.
DxfDocument parseDxfR12(std::string_view text, const std::function<void(SheetEntity&&)>& take);

// Source layer -> "CUT", "BEND", "CENTER", "MARK" or "IGNORE". Pairs, so any
// name (even one a script object would treat specially) is its own entry.
using DxfLayerMapping = std::vector<std::pair<std::string, std::string>>;
// A mapping that is not a plain object of such entries.
inline constexpr const char* DXF_MAPPING_INVALID = "请确认DXF图层用途";
DxfDocument mapDxfLayers(const DxfDocument& document, const DxfLayerMapping& mapping);

// The bytes of a file as strict UTF-8 text (byte-order mark kept for the
// reader to drop); refuses any invalid sequence with the mismatch sentence
// naming `codePage`.
std::string_view requireDxfUtf8(std::string_view bytes, std::string_view codePage = "UTF-8");

// How a file's bytes are read as text. R2007 and later ($ACADVER AC1021 on)
// are UTF-8 whatever $DWGCODEPAGE says; bytes that are all ASCII read the same
// under any code page; otherwise the declared code page chooses, and one
// outside the table is taken as UTF-8 when the bytes are valid UTF-8.
struct DxfTextEncoding {
  std::string encoding;  // "utf-8", "gbk", "shift_jis", "euc-kr", "big5", "windows-125x"; "" for ASCII
  std::string codePage;  // as the mismatch sentence names it
};
DxfTextEncoding dxfTextEncoding(std::string_view bytes);

// The sentence for bytes invalid in the chosen encoding.
std::string dxfEncodingMismatch(std::string_view codePage);

}  // namespace sm::sheet
