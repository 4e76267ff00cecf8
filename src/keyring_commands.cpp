/*
 * Builds the six command bodies that need only the user's Secret Service. One device-key vault and
 * one secret vault are made per call and captured by value into the lambdas; every other body
 * stays as a default-constructed CommandBodies has it.
 */
#include "keyring_commands.hpp"

#include "commands/device_key.hpp"
#include "commands/secure_store.hpp"
#include "platform/linux/secret_service.hpp"

namespace ovsm {

CommandBodies keyring_command_bodies(const std::string& app_id) {
  // Both vaults are made once here, so every later call of these commands reuses the same schemas
  // instead of building new ones.
  const DeviceKeyVault key = platform::secret_service_device_key(app_id);
  const SecretVault store = platform::secret_service_store(app_id);
  CommandBodies bodies;
  bodies.device_id_v2 = [key] { return device_id_v2(key); };
  bodies.device_public_key = [key] { return device_public_key(key); };
  bodies.sign_device_challenge = [key](const std::string& m) { return sign_device_challenge(key, m); };
  bodies.secure_get = [store](const std::string& k) { return secure_get(store, k); };
  bodies.secure_set = [store](const std::string& k, const std::string& v) { return secure_set(store, k, v); };
  bodies.secure_delete = [store](const std::string& k) { return secure_delete(store, k); };
  return bodies;
}

}  // namespace ovsm
