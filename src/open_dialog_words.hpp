// What the dialog a page's file input opens says: the page's words, and one
// filter made from the input's accept list (extensions and the MIME types the
// page names for them).
#pragma once

#include <string>
#include <vector>

namespace ovsm {

struct OpenDialogWords {
  std::string title = "打开文件";
  std::string open = "打开";
  std::string cancel = "取消";
  std::string filter_label;             // empty: the accept list named no known kind
  std::vector<std::string> extensions;  // lower case, without the dot
  std::string all_files_label = "所有文件";
};

OpenDialogWords open_dialog_words(const std::vector<std::string>& accept);

}  // namespace ovsm
