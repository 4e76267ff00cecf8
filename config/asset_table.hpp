// The page's files carried inside the program: a Brotli-compressed blob with an
// index sorted by key, the hashes of every script file and of each page's inline
// scripts. The table itself is generated at build time by pack-assets.js.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ovsm::config {

struct AssetEntry {
  std::string_view key;  // path below the web root, beginning with "/"
  std::uint32_t offset;
  std::uint32_t packed_size;
  std::uint32_t size;
};

struct PageHashes {
  std::string_view key;
  std::string_view hashes;  // CSP sources of the page's inline scripts, blank-separated
};

struct AssetTable {
  const unsigned char* blob;
  std::span<const AssetEntry> entries;              // sorted by key bytes
  std::span<const std::string_view> script_hashes;  // one per ".js" key, in key order
  std::span<const PageHashes> page_hashes;
};

// Provided by the generated table linked into the executable.
const AssetTable& embedded_asset_table();

struct Asset {
  std::string key;
  std::string bytes;  // uncompressed
  std::string content_type;
};

// Finds a requested path with the fallbacks of the page server (exact path, path
// + ".html", path + "/index.html", root "index.html") and decompresses it.
std::optional<Asset> lookup_asset(const AssetTable& table, std::string_view request_path);

const AssetEntry* find_entry(const AssetTable& table, std::string_view key);
std::string_view page_hashes_of(const AssetTable& table, std::string_view key);
std::string percent_decode(std::string_view text);
std::string content_type_for(std::string_view path, std::string_view content);

}  // namespace ovsm::config
