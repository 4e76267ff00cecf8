/*
 * Serves files from the embedded table. A request path is trimmed, percent-decoded and tried
 * against a fixed list of keys. Each key is found by binary search over the sorted index, and the
 * first hit is Brotli-decompressed from the shared blob into a fresh string. The content type is
 * then chosen from the file's leading bytes or from its extension. The table is only read, never
 * changed.
 */
#include "asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace ovsm::config {
namespace {

// Answers -1 for any character that is not a hex digit, so the caller can reject a malformed
// escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> decompress(const AssetTable& table, const AssetEntry& entry) {
  // The output is sized to the recorded unpacked size up front; any result other than success, or
  // a byte count that differs from that size, gives nullopt.
  std::string out(entry.size, '\0');
  size_t decoded = out.size();
  auto* target = reinterpret_cast<uint8_t*>(out.data());
  if (BrotliDecoderDecompress(entry.packed_size, table.blob + entry.offset, &decoded, target) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != entry.size)
    return std::nullopt;
  return out;
}

// Looks only at the last path segment, so a dot in a directory name does not count: "a.d/file"
// gives "" and "x/app.min.js" gives "js".
std::string_view extension_of(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

// Leading bytes of the binary kinds a page may carry; text gives no answer.
std::string_view sniffed_type(std::string_view content) {
  // The wasm and icon signatures begin with NUL bytes, so they are built with an explicit length
  // of 4; built from the bare literal they would stop at the first NUL, be empty and match every
  // content.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kMagic{{
      {std::string_view("\0asm", 4), "application/wasm"},
      {"\x89PNG\r\n\x1a\n", "image/png"},
      {"\xff\xd8\xff", "image/jpeg"},
      {"GIF8", "image/gif"},
      {"%PDF-", "application/pdf"},
      {std::string_view("\0\0\1\0", 4), "image/vnd.microsoft.icon"},
  }};
  for (const auto& [magic, type] : kMagic)
    if (content.substr(0, magic.size()) == magic) return type;
  // WebP shares the RIFF container, so the check needs twelve bytes and the form type at offset 8.
  if (content.size() >= 12 && content.substr(0, 4) == "RIFF" && content.substr(8, 4) == "WEBP")
    return "image/webp";
  return {};
}

std::string_view type_for_extension(std::string_view extension) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"bin", "application/octet-stream"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  }};
  for (const auto& [ext, type] : kTypes)
    if (ext == extension) return type;
  // Any extension missing from the list, including an empty one, is served as HTML.
  return "text/html";
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' needs two characters after it and both must be hex digits, otherwise it is copied as
    // it stands: "a%2" and "%zz" pass through unchanged, while "%41" becomes "A".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string content_type_for(std::string_view path, std::string_view content) {
  const auto extension = extension_of(path);
  // An svg file is decided by its extension alone, before sniffing; for the rest a recognised
  // binary signature outranks the extension, so a ".bin" key holding PNG bytes is served as
  // image/png.
  if (extension == "svg") return std::string(type_for_extension(extension));
  const auto sniffed = sniffed_type(content);
  return std::string(sniffed.empty() ? type_for_extension(extension) : sniffed);
}

const AssetEntry* find_entry(const AssetTable& table, std::string_view key) {
  // Binary search, valid only while the entries stay sorted in the byte order that string_view
  // comparison uses; the key is then compared for equality, because lower_bound only finds the
  // insertion point.
  const auto it = std::lower_bound(table.entries.begin(), table.entries.end(), key,
                                   [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  return it != table.entries.end() && it->key == key ? &*it : nullptr;
}

std::string_view page_hashes_of(const AssetTable& table, std::string_view key) {
  // Linear scan; a key with no page entry gives an empty view.
  for (const auto& page : table.page_hashes)
    if (page.key == key) return page.hashes;
  return {};
}

std::optional<Asset> lookup_asset(const AssetTable& table, std::string_view request_path) {
  std::string_view trimmed = request_path;
  if (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  std::string path = percent_decode(trimmed);
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";

  // Example: "/docs%20v2/" loses its trailing slash, decodes to "/docs v2" and drops the leading
  // slash, giving "/docs v2", "/docs v2.html", "/docs v2/index.html" and then "/index.html".
  const std::array<std::string, 4> candidates{"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                              "/index.html"};
  for (const auto& key : candidates) {
    const AssetEntry* entry = find_entry(table, key);
    if (!entry) continue;
    auto bytes = decompress(table, *entry);
    // A found key whose bytes fail to decompress ends the search; later candidates are not tried.
    if (!bytes) return std::nullopt;
    auto type = content_type_for(key, *bytes);
    return Asset{key, std::move(*bytes), std::move(type)};
  }
  return std::nullopt;
}

}  // namespace ovsm::config
