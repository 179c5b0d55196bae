#pragma once
// The front end's files, carried inside the program and served as they were built: Brotli-compressed
// where the target system has a Brotli decoder, stored as they are where it has none.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumivane::shell {

/// One embedded file.
struct Asset {
    std::string_view path;               ///< as served, e.g. "/index.html"
    std::string_view content_type;       ///< media type without parameters
    std::span<const unsigned char> data; ///< compressed or stored, as the build chose
    std::size_t size;                    ///< size of the file itself in bytes
};

/// Every embedded file, sorted by path.
std::span<const Asset> embedded_assets();

/// The file served for a request path: "/" is the entry page; no match is nullptr.
const Asset* find_asset(std::string_view path);

/// The file's bytes. No value when the embedded data is damaged, which a build never produces.
/// (asset_brotli.cpp or asset_stored.cpp, as the build stores the files.)
std::optional<std::string> decompress(const Asset& asset);

/// The Content-Type header value: text types carry "; charset=utf-8".
std::string content_type_header(const Asset& asset);

} // namespace lumivane::shell
