// The seven native commands as plain functions: decoded arguments in, an Outcome
// out. They know nothing of JSON or of the window, so tests swap them freely.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "outcome.hpp"

namespace ovsm {

using Bytes = std::vector<std::uint8_t>;

struct CommandBodies {
  std::function<Outcome()> device_id_v2;
  std::function<Outcome()> device_public_key;
  std::function<Outcome(const std::string& message)> sign_device_challenge;
  std::function<Outcome(const std::string& key)> secure_get;
  std::function<Outcome(const std::string& key, const std::string& value)> secure_set;
  std::function<Outcome(const std::string& key)> secure_delete;
  std::function<Outcome(const std::string& name, const Bytes& bytes, const std::string& mime)> save_file;
};

}  // namespace ovsm
