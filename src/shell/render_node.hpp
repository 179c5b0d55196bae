#pragma once
// Which DRM render node the window names for the page's process. WebKit hands its web process a
// render node, and unless one is named in WEBKIT_WEB_RENDER_DEVICE_FILE it finds one out by starting
// an EGL display in the app process itself. That loads the system's GL driver, and with Mesa the LLVM
// it links: about 20 MiB in a process that draws nothing with GL (the page reaches the window over
// shared memory). Naming the node ourselves, the way WebKit picks one when EGL cannot tell it (the
// first render node), keeps the driver out of the app process.
#include <charconv>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace lumivane::shell {

// The render node with the lowest number in `dri` ("renderD128" before "renderD129"), or nothing
// when there is none or the folder cannot be read.
inline std::optional<std::filesystem::path> first_render_node(const std::filesystem::path& dri) {
    constexpr std::string_view prefix = "renderD";
    std::optional<std::filesystem::path> best;
    unsigned best_number = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(dri, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix) || name.size() == prefix.size())
            continue;
        unsigned number = 0;
        const char* digits = name.data() + prefix.size();
        const auto [stop, failure] = std::from_chars(digits, name.data() + name.size(), number);
        if (failure != std::errc() || stop != name.data() + name.size())
            continue;
        if (!best || number < best_number) {
            best = it->path();
            best_number = number;
        }
    }
    return best;
}

// The value for WEBKIT_WEB_RENDER_DEVICE_FILE. Without a render node (no GPU, a virtual display) it is
// /dev/null: a name WebKit takes as given, on which no DRM query succeeds, so the page's process opens
// the display that needs no device, as it does when WebKit's own search finds none.
inline std::string web_render_device(const std::filesystem::path& dri = "/dev/dri") {
    if (auto node = first_render_node(dri))
        return node->string();
    return "/dev/null";
}

} // namespace lumivane::shell
