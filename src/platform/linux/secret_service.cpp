/*
 * Backs the secure store and the device key with libsecret's synchronous password calls. Each
 * vault is a set of lambdas sharing one schema that is built per vault and never freed, and each
 * call builds a fresh attribute table naming its item. GLib errors are held in an ErrorHolder and
 * turned into text, with the unusable-keyring cases mapped to fixed sentences from keyring_words.
 */
#include "secret_service.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <utility>

#include "../../commands/keyring_words.hpp"

namespace ovsm::platform {
namespace {

// The content type stored with every value, store entries and the device key alike.
constexpr const char* kTextMime = "text/plain";

// Owns its table; returned by value, so it moves and never copies (a copy
// would unref the table twice).
struct Attributes {
  // Keys and values are duplicated on insert and freed by the table, so set may be given
  // temporaries.
  GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  Attributes() = default;
  // Leaves the moved-from object null so its destructor skips the unref.
  Attributes(Attributes&& other) noexcept : table(std::exchange(other.table, nullptr)) {}
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  ~Attributes() {
    if (table) g_hash_table_unref(table);
  }
  Attributes& set(const char* name, const std::string& value) {
    g_hash_table_insert(table, g_strdup(name), g_strdup(value.c_str()));
    return *this;
  }
};

// A keyring with no default collection (none created, or the daemon started
// without one) refuses every store; so does a session without the service.
std::string unusable_keyring_sentence(const GError* error) {
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
      g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT))
    return std::string(kNoDefaultKeyring);
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER))
    return std::string(kNoKeyringService);
  // Any other error gives empty text, which tells callers to fall back to GLib's own message.
  return {};
}

struct ErrorHolder {
  GError* error = nullptr;
  // Frees the error on every way out of the vault lambdas, early returns included.
  ~ErrorHolder() { g_clear_error(&error); }
  std::string text() const {
    // Text for a call that failed without setting an error.
    if (!error) return "unknown error";
    const std::string sentence = unusable_keyring_sentence(error);
    return sentence.empty() ? error->message : sentence;
  }
};

// Schemas live as long as the program; their names carry the application id.
const SecretSchema* make_schema(const std::string& name, const char* attr1, const char* attr2) {
  // With SECRET_SCHEMA_DONT_MATCH_NAME, lookups match items by their attributes alone, not by the
  // schema name.
  auto* schema = new SecretSchema{};
  schema->name = g_strdup(name.c_str());
  schema->flags = SECRET_SCHEMA_DONT_MATCH_NAME;
  schema->attributes[0] = {attr1, SECRET_SCHEMA_ATTRIBUTE_STRING};
  // With no second attribute the zeroed slot ends the attribute list.
  if (attr2) schema->attributes[1] = {attr2, SECRET_SCHEMA_ATTRIBUTE_STRING};
  return schema;
}

std::optional<std::string> lookup(const SecretSchema* schema, const Attributes& attrs, GError** error) {
  // Null both when nothing is stored and on failure; the caller tells the two apart by the error.
  SecretValue* value = secret_password_lookupv_binary_sync(schema, attrs.table, nullptr, error);
  if (!value) return std::nullopt;
  gsize size = 0;
  const gchar* bytes = secret_value_get(value, &size);
  // Copies by length, so stored bytes containing a nul survive; a value with no bytes gives an
  // empty string.
  std::string out(bytes ? bytes : "", bytes ? size : 0);
  secret_value_unref(value);
  return out;
}

bool store(const SecretSchema* schema, const Attributes& attrs, const std::string& label,
           const std::string& bytes, GError** error) {
  // The value holds its own copy of the bytes and is released right after the store.
  SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), kTextMime);
  // Stores into the default collection, which fails on a keyring that has none.
  const gboolean ok = secret_password_storev_binary_sync(schema, attrs.table, SECRET_COLLECTION_DEFAULT,
                                                         label.c_str(), value, nullptr, error);
  secret_value_unref(value);
  return ok;
}

}  // namespace

SecretVault secret_service_store(const std::string& app_id) {
  // Each entry is found by its target together with a fixed user name, so distinct targets never
  // share an item.
  const SecretSchema* schema = make_schema(app_id + ".SecureStore", "target", "user");
  auto attributes = [](const std::string& target) {
    Attributes a;
    a.set("target", target).set("user", std::string(kSecureUser));
    return a;
  };
  SecretVault vault;
  // A missing entry succeeds with no value; only a set error makes a failure.
  vault.read = [=](const std::string& target) {
    ErrorHolder e;
    auto value = lookup(schema, attributes(target), &e.error);
    if (e.error) return Result<std::optional<std::string>>::fail(e.text());
    return Result<std::optional<std::string>>::ok(std::move(value));
  };
  vault.write = [=](const std::string& target, const std::string& value) {
    ErrorHolder e;
    // The target also serves as the item's label in the keyring.
    if (!store(schema, attributes(target), target, value, &e.error)) return Result<Done>::fail(e.text());
    return Result<Done>::ok({});
  };
  vault.remove = [=](const std::string& target) {
    ErrorHolder e;
    // Clearing a target that holds nothing is no error here; only a set error fails.
    secret_password_clearv_sync(schema, attributes(target).table, nullptr, &e.error);
    if (e.error) return Result<Done>::fail(e.text());
    return Result<Done>::ok({});
  };
  return vault;
}

DeviceKeyVault secret_service_device_key(const std::string& app_id) {
  const SecretSchema* schema = make_schema(app_id + ".DeviceKey", "name", nullptr);
  auto attributes = [] {
    Attributes a;
    a.set("name", std::string(kDeviceKeyName));
    return a;
  };
  // A failure keeps GLib's numeric code and the fixed sentence, which is empty for errors outside
  // the unusable-keyring cases.
  auto status_of = [](const GError* error) {
    return KeyFailure{static_cast<std::uint32_t>(error->code), unusable_keyring_sentence(error)};
  };
  DeviceKeyVault vault;
  vault.load = [=](std::optional<KeyFailure>& failure) {
    ErrorHolder e;
    auto value = lookup(schema, attributes(), &e.error);
    // On an error, failure is filled and the value returned is empty; no item gives neither value
    // nor failure.
    if (e.error) failure = status_of(e.error);
    return value;
  };
  vault.create = [=](const std::string& pkcs8) -> std::optional<KeyFailure> {
    ErrorHolder e;
    // Never replace a key that exists: the device's identity hangs on it.
    if (lookup(schema, attributes(), &e.error) || e.error)
      return e.error ? std::optional(status_of(e.error)) : std::nullopt;
    // Reached only when the lookup found nothing and raised no error.
    if (!store(schema, attributes(), std::string(kDeviceKeyName), pkcs8, &e.error)) return status_of(e.error);
    return std::nullopt;
  };
  return vault;
}

}  // namespace ovsm::platform
