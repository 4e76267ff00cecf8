// The packed asset table: lookup with its fallbacks, content types, the stored
// hashes checked by openssl, and the page policy with fresh nonces.
#include "asset_table.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "app_config.hpp"
#include "navigation_policy.hpp"
#include "page_policy.hpp"

namespace ovsm::config {
namespace {

// Reads the whole file as raw bytes; a missing file yields an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a shell command and collects its standard output, dropping trailing newlines so base64
// output can be compared with stored text. A failed popen yields an empty string.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  char buf[256];
  while (pipe && fgets(buf, sizeof buf, pipe)) out += buf;
  if (pipe) pclose(pipe);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Each case pairs a request with the table key it resolves to and the type served. Trailing
// slashes are dropped, an extensionless name may gain .html, percent escapes are decoded, and
// unmatched paths fall back to /index.html. For example, "/compat.js/" resolves to "/compat.js" as
// text/javascript, while "/assets" resolves to the page.
TEST(AssetLookup, FallsBackAndTypesAsThePageServerDoes) {
  struct Case {
    const char* request;
    const char* key;
    const char* type;
  };
  const std::vector<Case> cases{
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index", "/index.html", "text/html"},
      {"/compat.js", "/compat.js", "text/javascript"},
      {"/compat.js/", "/compat.js", "text/javascript"},
      {"/nesting", "/index.html", "text/html"},
      {"/assets/index-CxYT3zTL.js", "/assets/index-CxYT3zTL.js", "text/javascript"},
      {"/assets", "/index.html", "text/html"},
      {"/source.sha256", "/source.sha256", "text/html"},
      {"/THIRD_PARTY_NOTICES.txt", "/THIRD_PARTY_NOTICES.txt", "text/plain"},
      {"/a%20b.txt", "/a b.txt", "text/plain"},
      {"/logo.svg", "/logo.svg", "image/svg+xml"},
      {"/tiny.wasm", "/tiny.wasm", "application/wasm"},
      {"/tests/skipped.js", "/index.html", "text/html"},  // test files are not packed
  };
  const auto& table = embedded_asset_table();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const auto asset = lookup_asset(table, c.request);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->key, c.key);
    EXPECT_EQ(asset->content_type, c.type);
  }
  // The packed bytes must match the fixture files on disk byte for byte.
  EXPECT_EQ(lookup_asset(table, "/compat.js")->bytes, read_file(SHELL_FIXTURE_DIR "/compat.js"));
  EXPECT_EQ(lookup_asset(table, "/THIRD_PARTY_NOTICES.txt")->bytes,
            read_file(SHELL_CONFIG_DIR "/THIRD_PARTY_NOTICES.txt"));
  // The stored source digest is 64 lowercase hex digits followed by one newline.
  EXPECT_TRUE(std::regex_match(lookup_asset(table, "/source.sha256")->bytes, std::regex("[0-9a-f]{64}\n")));
}

// Content is checked first: the WebAssembly header wins over .bin and the PNG header wins over
// .js. A .svg name still keeps image/svg+xml, and names with no known extension get text/html.
TEST(AssetLookup, TypesByContentThenByExtension) {
  EXPECT_EQ(content_type_for("/x.bin", std::string("\0asm\1\0\0\0", 8)), "application/wasm");
  EXPECT_EQ(content_type_for("/x.js", "\x89PNG\r\n\x1a\n...."), "image/png");
  EXPECT_EQ(content_type_for("/x.svg", "\x89PNG\r\n\x1a\n...."), "image/svg+xml");
  EXPECT_EQ(content_type_for("/x.css", "body{}"), "text/css");
  EXPECT_EQ(content_type_for("/x.mjs", "export {}"), "text/javascript");
  EXPECT_EQ(content_type_for("/x.json", "{}"), "application/json");
  EXPECT_EQ(content_type_for("/x", "plain"), "text/html");
  EXPECT_EQ(content_type_for("/x.unknown", "plain"), "text/html");
}

// Recomputes each script's SHA-256 with the openssl command line, base64-encodes it and quotes it
// in policy-source form. The table must hold these in the same order.
TEST(AssetHashes, AreTheSha256OfEachScriptAndOfThePagesInlineScript) {
  const auto& table = embedded_asset_table();
  std::vector<std::string> expected;
  for (const char* file : {"/assets/index-CxYT3zTL.js", "/compat.js"})
    expected.push_back(
        "'sha256-" +
        run("openssl dgst -sha256 -binary '" SHELL_FIXTURE_DIR + std::string(file) + "' | base64") + "'");
  ASSERT_EQ(table.script_hashes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(table.script_hashes[i], expected[i]);

  const std::string html = read_file(SHELL_FIXTURE_DIR "/index.html");
  // Finds the end of the first script tag that carries a nonce; the page hash covers exactly the
  // text between it and the closing tag.
  const auto open = html.find('>', html.find("<script nonce")) + 1;
  const std::string inline_text = html.substr(open, html.find("</script>", open) - open);
  // The inline text goes inside single quotes for the shell, so this comparison relies on the
  // fixture script containing none.
  const std::string inline_hash =
      run("printf %s '" + inline_text + "' | openssl dgst -sha256 -binary | base64");
  EXPECT_EQ(page_hashes_of(table, "/index.html"), "'sha256-" + inline_hash + "'");
}

TEST(PagePolicy, PutsFreshNoncesInThePageAndItsPolicy) {
  // The counter starts at 41, so the first nonce drawn is 42 and the second is 43. The script
  // placeholder gets 42 even though the style placeholder comes earlier in the text.
  std::uint64_t next = 41;
  const NonceSource counter = [&] { return ++next; };
  const std::vector<std::string_view> hashes{"'sha256-A='", "'sha256-B='"};
  const auto page =
      serve_html_page("<style nonce=\"__OVSM_STYLE_NONCE__\"></style><b>__OVSM_SCRIPT_NONCE__</b>",
                      configured_csp(), hashes, "'sha256-P='", counter);
  EXPECT_EQ(page.text, "<style nonce=\"43\"></style><b>42</b>");
  // The script nonce, the table hashes and then the page hash follow the configured script
  // sources, and the style nonce follows 'unsafe-inline'.
  EXPECT_EQ(page.policy,
            "default-src 'self'; connect-src 'self' https://api.orvane.com; img-src 'self' blob: data:; "
            "script-src 'self' 'wasm-unsafe-eval' 'nonce-42' 'sha256-A=' 'sha256-B=' 'sha256-P='; "
            "style-src 'self' 'unsafe-inline' 'nonce-43'; worker-src 'self'");
  EXPECT_EQ(page.policy.find("'unsafe-eval'"), std::string::npos);

  // With no placeholders and no hashes, the policy is exactly the configured one rendered as text.
  const auto plain = serve_html_page("<p>no placeholders</p>", configured_csp(), {}, "", counter);
  EXPECT_EQ(plain.policy, csp_text(configured_csp()));
}

TEST(PagePolicy, EachServingGetsItsOwnNonces) {
  const auto& table = embedded_asset_table();
  const auto asset = lookup_asset(table, "/");
  std::uint64_t next = 0;
  // Steps of 1000 give the two servings different nonces, so both text and policy must differ and
  // no placeholder may survive.
  const NonceSource counter = [&] { return next += 1000; };
  const auto first = serve_html_page(asset->bytes, configured_csp(), table.script_hashes, "", counter);
  const auto second = serve_html_page(asset->bytes, configured_csp(), table.script_hashes, "", counter);
  EXPECT_NE(first.text, second.text);
  EXPECT_NE(first.policy, second.policy);
  EXPECT_EQ(first.text.find("__OVSM_"), std::string::npos);
}

// The bundled script must contain the service origin as a single-quoted literal.
TEST(BridgeModule, NamesTheConfiguredServiceOrigin) {
  const std::string bridge = read_file(SHELL_APP_DIR "/assets/index-CxYT3zTL.js");
  EXPECT_NE(bridge.find("'" + std::string(kServiceOrigin) + "'"), std::string::npos);
}

TEST(NavigationPolicy, StaysOnTheOriginAndSendsHttpsOut) {
  using V = NavigationVerdict;
  const std::vector<std::pair<const char*, V>> cases{
      {"ovsm://app/index.html", V::Allow},
      {"ovsm://app", V::Allow},
      {"ovsm://app/?screen=t1", V::Allow},
      {"ovsm://app#x", V::Allow},
      {"ovsm://app.evil/", V::Refuse},
      {"ovsm://app@evil/", V::Refuse},
      {"ovsm://other/", V::Refuse},
      {"https://example.com/a", V::OpenExternally},
      {"HTTPS://example.com/", V::OpenExternally},
      {"http://example.com/", V::Refuse},
      {"file:///etc/passwd", V::Refuse},
      {"about:blank", V::Refuse},
      {"data:text/html,x", V::Refuse},
      {"javascript:alert(1)", V::Refuse},
      {"https://", V::Refuse},
  };
  for (const auto& [uri, verdict] : cases) EXPECT_EQ(ovsm::navigation_verdict(uri, kOrigin), verdict) << uri;
}

}  // namespace
}  // namespace ovsm::config
