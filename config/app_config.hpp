// The program's fixed configuration (identity, the one window, the page policy)
// and the application context built from it at start-up.
#pragma once

#include <string>
#include <string_view>

#include "asset_table.hpp"
#include "page_policy.hpp"

namespace ovsm::config {

// The shell's fixed local origin; the page recognises the desktop by it.
inline constexpr std::string_view kScheme = "ovsm";
inline constexpr std::string_view kHost = "app";
inline constexpr std::string_view kOrigin = "ovsm://app";

// The web service; the bridge's apiBase and the page's desktop rule name the same origin.
inline constexpr std::string_view kServiceOrigin = "https://api.orvane.com";

struct Identity {
  std::string product_name = "沃岚钣金展开";
  std::string version = "3.21.7";
  std::string identifier = "com.orvane.sheetmetal";
  std::string package_name = "orvane-sheetmetal";
  std::string package_authors = "Orvane Rediduvuvi";
  std::string package_description = "沃岚钣金展开计算器 Windows 客户端";
};

struct WindowSettings {
  std::string label = "main";
  std::string start_page = "index.html";
  std::string title = "沃岚钣金展开";
  int width = 1440;
  int height = 920;
  int min_width = 1024;
  int min_height = 700;
  bool centred = true;
};

struct AppContext {
  Identity identity;
  WindowSettings window;
  Csp csp;
  const AssetTable* assets = nullptr;
  std::string invoke_key;  // made once per run; every bridge call must carry it
  // The one service the page may reach; the shell tells the page at document start.
  std::string service_origin{kServiceOrigin};
};

Csp configured_csp(std::string_view service_origin = kServiceOrigin);

// Points the page, its policy and the bridge at another service (test hosts only;
// the program always keeps kServiceOrigin).
void use_service_origin(AppContext& context, std::string_view service_origin);

// Runs on the start-up thread; throws when the context cannot be built.
AppContext build_app_context();

}  // namespace ovsm::config
