/*
 * Reads whether this machine has a GPU render node and what two environment variables say, then
 * decides from that whether WebKit's compositing should be turned off.
 */
#include "compositing_choice.hpp"

#include <strings.h>

#include <cstdlib>
#include <filesystem>

namespace ovsm::platform {
namespace {

// Mesa's reading of a yes/no variable.
bool says_yes(const std::string& value) {
  for (const char* yes : {"1", "true", "y", "yes"})
    if (strcasecmp(value.c_str(), yes) == 0) return true;
  return false;
}

}  // namespace

bool compositing_off(const GlSystem& gl) {
  // Forcing wins over both signs of a software GL.
  if (gl.compositing_forced) return false;
  return says_yes(gl.libgl_always_software) || !gl.render_node;
}

GlSystem this_gl_system() {
  GlSystem gl;
  std::error_code ec;
  // A missing or unreadable /dev/dri sets ec and ends the loop with render_node false, so
  // compositing goes off.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
    if (entry.path().filename().string().rfind("renderD", 0) == 0) gl.render_node = true;
  if (const char* soft = std::getenv("LIBGL_ALWAYS_SOFTWARE")) gl.libgl_always_software = soft;
  gl.compositing_forced = std::getenv("WEBKIT_FORCE_COMPOSITING_MODE") != nullptr;
  return gl;
}

}  // namespace ovsm::platform
