// The dialog a page's file input opens, in place of WebKit's own: the page's
// words and a filter for what the input accepts, as Save As has.
#pragma once

#include <webkit2/webkit2.h>

namespace ovsm::platform {

// Answers the request through a dialog modal to `owner`; takes a reference on
// the request until the dialog is answered.
void open_dialog_for(WebKitFileChooserRequest* request, GtkWindow* owner);

}  // namespace ovsm::platform
