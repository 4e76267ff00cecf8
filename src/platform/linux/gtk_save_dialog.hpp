// Save As through the GTK file chooser.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "../../commands/save_file.hpp"

namespace ovsm::platform {

// Test builds answer the dialog themselves; it is called once the dialog exists.
using DialogResponder = std::function<void(GtkFileChooser* dialog)>;

// `owner` gives the window the dialog is modal to (or none).
SaveDialog gtk_save_dialog(std::function<GtkWindow*()> owner, DialogResponder responder = {});

}  // namespace ovsm::platform
