#pragma once

#include <string>

namespace ovsm::platform {

// What decides whether WebKit's GL compositor is worth having here.
struct GlSystem {
  bool render_node = false;           // a GPU's render node under /dev/dri
  std::string libgl_always_software;  // LIBGL_ALWAYS_SOFTWARE
  bool compositing_forced = false;    // WEBKIT_FORCE_COMPOSITING_MODE is set
};

// Off where the only GL is a software one (no GPU render node, or software GL
// asked for): there the compositor and its GL rasterising cost a frame more
// CPU than painting the page straight into shared memory. With a GPU, and
// when the user forces compositing, WebKit keeps its own choice.
bool compositing_off(const GlSystem& gl);

// This machine's render nodes and environment.
GlSystem this_gl_system();

}  // namespace ovsm::platform
