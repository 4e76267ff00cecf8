// The secure store's key and size rules and its answers, over an in-memory vault.
#include "commands/secure_store.hpp"

#include <gtest/gtest.h>

#include <map>

namespace ovsm {
namespace {

// An in-memory vault of get, set and delete callbacks over one map. Every call is counted, and a
// non-empty failure makes each call fail.
struct MemoryStore {
  std::map<std::string, std::string> entries;
  int touches = 0;
  std::string failure;  // non-empty: every call fails with it
  // The callbacks capture this, so the store must outlive every vault it hands out. Each vault()
  // call works on the same map.
  SecretVault vault() {
    return {[this](const std::string& t) {
              ++touches;
              if (!failure.empty()) return Result<std::optional<std::string>>::fail(failure);
              const auto it = entries.find(t);
              // An absent name gives nullopt and a present one gives its value even when empty,
              // which is how an absent entry differs from an empty one.
              return Result<std::optional<std::string>>::ok(it == entries.end() ? std::nullopt
                                                                                : std::optional(it->second));
            },
            [this](const std::string& t, const std::string& v) {
              ++touches;
              if (!failure.empty()) return Result<Done>::fail(failure);
              entries[t] = v;
              return Result<Done>::ok({});
            },
            [this](const std::string& t) {
              ++touches;
              if (!failure.empty()) return Result<Done>::fail(failure);
              entries.erase(t);
              return Result<Done>::ok({});
            }};
  }
};

TEST(SecureStore, RefusesMalformedKeysBeforeTouchingTheStore) {
  MemoryStore store;
  const std::string longest(64, 'a');
  // 64 characters are the longest key allowed. Letters, digits, '-', '_' and '.' pass.
  EXPECT_EQ(secure_set(store.vault(), longest, "v"), Outcome::none());
  EXPECT_EQ(secure_set(store.vault(), "A-z_0.9", "v"), Outcome::none());
  const int touched = store.touches;
  // Keys that are too long, empty, or contain a space, colon, non-ASCII text, a NUL or a slash
  // fail all three calls. The length 3 keeps the NUL inside the string.
  for (const std::string key : {std::string(65, 'a'), std::string(), std::string("a b"), std::string("a:b"),
                                std::string("键"), std::string("a\0b", 3), std::string("a/b")}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(secure_get(store.vault(), key), Outcome::error("安全存储键名不合法"));
    EXPECT_EQ(secure_set(store.vault(), key, "v"), Outcome::error("安全存储键名不合法"));
    EXPECT_EQ(secure_delete(store.vault(), key), Outcome::error("安全存储键名不合法"));
  }
  // An unchanged count proves the key checks ran before any vault call.
  EXPECT_EQ(store.touches, touched);
  // Entries are stored under a fixed prefix, a colon and the key.
  EXPECT_EQ(store.entries.count("OrvaneZederaveda:" + longest), 1u);
}

TEST(SecureStore, LimitsValuesTo2560Utf8Bytes) {
  MemoryStore store;
  EXPECT_EQ(secure_set(store.vault(), "k", std::string(2560, 'x')), Outcome::none());
  EXPECT_EQ(secure_set(store.vault(), "k", std::string(2561, 'x')), Outcome::error("安全存储值过长"));
  std::string chinese;
  // The limit counts UTF-8 bytes, not characters: 854×3 = 2562 exceeds 2560.
  for (int i = 0; i < 854; ++i) chinese += "天";  // 2562 bytes
  EXPECT_EQ(secure_set(store.vault(), "k", chinese), Outcome::error("安全存储值过长"));
  EXPECT_EQ(secure_get(store.vault(), "k"),
            Outcome::value(std::string(2560, 'x')));  // the refused writes changed nothing
}

TEST(SecureStore, TellsAnAbsentEntryFromAnEmptyOne) {
  MemoryStore store;
  // Absent gives none and empty gives value(""). A later set overwrites, and deleting an absent
  // entry still answers none.
  EXPECT_EQ(secure_get(store.vault(), "member"), Outcome::none());
  EXPECT_EQ(secure_set(store.vault(), "member", ""), Outcome::none());
  EXPECT_EQ(secure_get(store.vault(), "member"), Outcome::value(""));
  EXPECT_EQ(secure_set(store.vault(), "member", "first"), Outcome::none());
  EXPECT_EQ(secure_set(store.vault(), "member", "second"), Outcome::none());
  EXPECT_EQ(secure_get(store.vault(), "member"), Outcome::value("second"));
  EXPECT_EQ(secure_delete(store.vault(), "member"), Outcome::none());
  EXPECT_EQ(secure_get(store.vault(), "member"), Outcome::none());
  EXPECT_EQ(secure_delete(store.vault(), "member"), Outcome::none());
  EXPECT_EQ(store.entries.size(), 0u);
}

TEST(SecureStore, RefusesStoredBytesThatAreNotUtf8) {
  MemoryStore store;
  for (const std::string bad : {"\xff\xfe", "a\xc0\xaf", "\xed\xa0\x80", "\xe5\xa4"}) {
    // Bytes are placed in the map directly, bypassing set, so only get's check can catch them.
    store.entries["OrvaneZederaveda:k"] = bad;
    EXPECT_EQ(secure_get(store.vault(), "k"), Outcome::error("安全存储内容不是 UTF-8"));
  }
  // Multi-byte text, including a four-byte character, is answered unchanged.
  store.entries["OrvaneZederaveda:k"] = "天气 😀";
  EXPECT_EQ(secure_get(store.vault(), "k"), Outcome::value("天气 😀"));
}

TEST(SecureStore, CarriesThePlatformErrorInItsMessage) {
  MemoryStore store;
  // The platform's message is carried word for word inside each operation's own error text.
  store.failure = "The name org.freedesktop.secrets was not provided";
  EXPECT_EQ(secure_get(store.vault(), "k"),
            Outcome::error("读取 Windows 安全存储失败（" + store.failure + "）"));
  EXPECT_EQ(secure_set(store.vault(), "k", "v"),
            Outcome::error("写入 Windows 安全存储失败（" + store.failure + "）"));
  EXPECT_EQ(secure_delete(store.vault(), "k"),
            Outcome::error("删除 Windows 安全存储失败（" + store.failure + "）"));
}

}  // namespace
}  // namespace ovsm
