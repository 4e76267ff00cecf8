// JSON form of a read DXF document, as the page receives it.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "sheetmetal/sheet/dxf_reader.hpp"
#include "sheetmetal/sheet/geometry_json.hpp"

namespace sm::sheet {

void to_json(Json& j, const DxfDocument& d);
void from_json(const Json& j, DxfDocument& d);

// The same text as Json(d).dump(), written a piece at a time so that a large
// document never exists twice in memory: `write` takes each piece in order.
void writeDxfDocumentJson(const DxfDocument& d, const std::function<void(std::string_view)>& write);

// The same text for a document whose entities were written out as the
// reader met them: `entityItems` writes the entities' list items where the
// list goes (d.entities is not read).
void writeDxfDocumentJson(const DxfDocument& d, const std::function<void(std::string_view)>& write,
                          const std::function<void()>& entityItems);

// The items of the entities' list, commas between, handed to `write` a
// piece at a time as they gather.
class DxfEntityJsonItems {
 public:
  explicit DxfEntityJsonItems(std::function<void(std::string_view)> write);
  ~DxfEntityJsonItems();
  void add(const SheetEntity& e);
  // Hands over what has gathered; due before the items are used.
  void flush();

 private:
  class Text;
  std::function<void(std::string_view)> write_;
  std::unique_ptr<Text> text_;
  bool first_ = true;
};

}  // namespace sm::sheet
