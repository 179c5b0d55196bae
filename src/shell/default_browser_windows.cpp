// A plain start on Windows, where there is no window module yet: browser mode, with the page opened in
// the default browser.
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <iostream>
#include <string>

#include "shell/browser_mode.hpp"
#include "shell/plain_start.hpp"

namespace lumivane::shell {

namespace {

std::string open_in_default_browser(const std::string& url) {
    // The address is ASCII (digits, hex and URL punctuation), so widening byte by byte is exact.
    std::wstring wide(url.begin(), url.end());
    auto result = reinterpret_cast<std::intptr_t>(
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // Success is a value above 32; at or below it is an error code.
    if (result <= 32)
        return "the system could not open it (code " + std::to_string(result) + ")";
    return {};
}

} // namespace

bool serve_in_default_browser(const Launch& launch, std::string& failure) {
    auto open_page = [](const std::string& url) {
        std::cout
            << "This system has no LumiVane window yet: the app opens in your default browser instead.\n"
               "Keep this console open while you use it; press Ctrl+C here to stop it."
            << std::endl;
        if (auto problem = open_in_default_browser(url); !problem.empty())
            std::cout << "The browser did not open (" << problem << "): open the address above yourself."
                      << std::endl;
    };
    return run_browser_mode(launch, failure, open_page);
}

} // namespace lumivane::shell
