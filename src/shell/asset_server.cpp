#include <algorithm>
#include <cstdint>

#include <brotli/decode.h>

#include "shell/assets.hpp"

namespace lumivane::shell {

const Asset* find_asset(std::string_view path) {
    if (path == "/") path = "/index.html";
    auto assets = embedded_assets();
    auto it = std::lower_bound(assets.begin(), assets.end(), path,
                               [](const Asset& asset, std::string_view key) { return asset.path < key; });
    if (it == assets.end() || it->path != path) return nullptr;
    return &*it;
}

std::optional<std::string> decompress(const Asset& asset) {
    std::string out(asset.size, '\0');
    std::size_t size = out.size();
    auto result = BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &size,
                                          reinterpret_cast<std::uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset.size) return std::nullopt;
    return out;
}

std::string content_type_header(const Asset& asset) {
    std::string type(asset.content_type);
    bool text = type.starts_with("text/") || type == "image/svg+xml" || type == "application/json" ||
                type == "application/manifest+json";
    if (text) type += "; charset=utf-8";
    return type;
}

} // namespace lumivane::shell
