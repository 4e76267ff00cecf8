// The shell's entry: builds the application context on its own 8 MiB thread,
// then runs the window on the main thread until the program ends.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>

#include "../config/app_config.hpp"
#include "command_bodies.hpp"
#include "platform/linux/gtk_save_dialog.hpp"

namespace ovsm {

// Does not return.
[[noreturn]] void start_shell();

// The context built on the start-up thread, or nothing (the failure is reported).
std::optional<config::AppContext> build_context_on_startup_thread();

// The seven commands over the Secret Service, OpenSSL and the GTK file chooser.
CommandBodies linux_command_bodies(const std::string& app_id, std::function<GtkWindow*()> window,
                                   platform::DialogResponder responder = {});

}  // namespace ovsm
