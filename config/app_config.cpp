#include "app_config.hpp"

#include <openssl/rand.h>

#include <stdexcept>

namespace ovsm::config {
namespace {

constexpr int kInvokeKeyBytes = 16;

std::string random_hex(int bytes) {
  std::string raw(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), bytes) != 1)
    throw std::runtime_error("no random bytes for the invocation key");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) out += {kHex[c >> 4], kHex[c & 15]};
  return out;
}

}  // namespace

// Page-to-native calls are script messages, not fetches, so connect-src names no
// IPC endpoint; 'self' admits the engine's own .wasm fetch. The engine is
// WebAssembly, hence 'wasm-unsafe-eval' (never 'unsafe-eval').
Csp configured_csp(std::string_view service_origin) {
  return {
      {"default-src", {"'self'"}},
      {"connect-src", {"'self'", std::string(service_origin)}},
      {"img-src", {"'self'", "blob:", "data:"}},
      {"script-src", {"'self'", "'wasm-unsafe-eval'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      // Long nesting work runs in a worker served from the asset table.
      {"worker-src", {"'self'"}},
  };
}

void use_service_origin(AppContext& context, std::string_view service_origin) {
  context.service_origin = service_origin;
  context.csp = configured_csp(service_origin);
}

AppContext build_app_context() {
  AppContext context;
  context.csp = configured_csp(context.service_origin);
  context.assets = &embedded_asset_table();
  if (!find_entry(*context.assets, "/" + context.window.start_page))
    throw std::runtime_error("the asset table has no start page");
  context.invoke_key = random_hex(kInvokeKeyBytes);
  return context;
}

}  // namespace ovsm::config
