// The user's Secret Service (libsecret): it keeps the secure store's entries and
// the device's private key.
#pragma once

#include <string>

#include "../../commands/device_key.hpp"
#include "../../commands/secure_store.hpp"

namespace ovsm::platform {

SecretVault secret_service_store(const std::string& app_id);
DeviceKeyVault secret_service_device_key(const std::string& app_id);

}  // namespace ovsm::platform
