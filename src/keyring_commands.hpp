// The six commands that need no window: the device key and the secure store,
// both kept in the user's Secret Service.
#pragma once

#include <string>

#include "command_bodies.hpp"

namespace ovsm {

// Everything but save_file, which needs the window's Save As dialog.
CommandBodies keyring_command_bodies(const std::string& app_id);

}  // namespace ovsm
