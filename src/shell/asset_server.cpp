/*
 * Maps a request path to its embedded file by binary search and builds that file's Content-Type
 * value.
 */
#include <algorithm>

#include "shell/assets.hpp"

namespace lumivane::shell {

const Asset* find_asset(std::string_view path) {
    if (path == "/")
        path = "/index.html";
    auto assets = embedded_assets();
    // Depends on the list being sorted by path in the same byte order as `<`.
    auto it = std::lower_bound(assets.begin(), assets.end(), path,
                               [](const Asset& asset, std::string_view key) { return asset.path < key; });
    // The search yields the first path not less than the key, which may be a different file.
    if (it == assets.end() || it->path != path)
        return nullptr;
    return &*it;
}

std::string content_type_header(const Asset& asset) {
    std::string type(asset.content_type);
    bool text = type.starts_with("text/") || type == "image/svg+xml" || type == "application/json" ||
                type == "application/manifest+json";
    if (text)
        type += "; charset=utf-8";
    return type;
}

} // namespace lumivane::shell
