// The window with its web view: serves the asset table under the fixed origin,
// carries the page's invoke calls to the dispatcher, keeps navigation at home.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "../../../config/app_config.hpp"
#include "../../command_bodies.hpp"

namespace ovsm::platform {

struct HostOptions {
  std::string start_path;  // below the origin; empty: the configured start page
  std::function<CommandBodies(std::function<GtkWindow*()> window)> make_bodies;
  std::function<void(const std::string& uri)> open_externally;  // default: the system browser
  // Test builds only: origins the window may also show (never trusted for calls),
  // and a hook to add their own content handlers.
  std::vector<std::string> extra_navigable_origins;
  std::function<void(WebKitUserContentManager*, WebKitWebView*, GtkApplication*)> extend;
};

// Runs the application until its last window closes; answers the exit status.
int run_webview_host(const config::AppContext& context, const HostOptions& options);

// The page script that offers the framework's invoke function, bound to the run's
// key, and names the service origin the page's policy admits.
std::string invoke_script(const std::string& invoke_key, const std::string& service_origin);

}  // namespace ovsm::platform
