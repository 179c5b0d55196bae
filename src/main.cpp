// Start-up: read the command line, then run one command, serve the front end to a browser, or load the
// window module and open the window. A window or server that cannot start ends the process with exit
// code 101.
#include <charconv>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app_config.hpp"
#include "lib/cli.hpp"
#include "lib/command_table.hpp"
#include "platform/program.hpp"
#include "shell/browser_mode.hpp"
#include "shell/plain_start.hpp"
#include "shell/user_start.hpp"
#include "shell/window.hpp"

namespace {

using namespace lumivane;

// The one call handler the shell is given: the application's table, with the not-found answer added.
shell::Reply dispatch(std::string_view name, const Payload& payload) {
    auto answer = command_table().handle(name, payload);
    if (!answer)
        return {false, json::quote(not_found_text(name))};
    return {answer->ok(), std::move(answer->json)};
}

int run_failed(std::string_view why) {
    std::cerr << "running the application failed: " << why << '\n';
    return config::kRunFailedExitCode;
}

int usage_error(std::string_view problem) {
    std::cerr << "lumivane: " << problem << "\nTry 'lumivane --help'.\n";
    return 2;
}

// Loads the shell module from the executable's own folder and runs it.
int run_shell(const shell::Launch& launch) {
    auto dir = platform::executable_dir();
    if (!dir)
        return run_failed(dir.error());
    auto symbol = platform::load_library_symbol(*dir / shell::kModuleFile, shell::kEntrySymbol);
    if (!symbol)
        return run_failed("cannot load the window module: " + symbol.error());
    auto entry = reinterpret_cast<shell::EntryFn>(*symbol);
    std::string failure;
    // The module stays loaded until the process ends: GTK cannot be unloaded safely.
    if (!entry(launch, failure))
        return run_failed(failure);
    return 0;
}

// `--serve` on the user's own origin, or with `--port N` on 127.0.0.1:N (for scripts and tests).
int serve(int argc, char** argv) {
    shell::Launch launch{shell::Mode::serve, config::kDefaultServePort, dispatch};
    bool port_given = false;
    for (int i = 2; i < argc; ++i) {
        std::string_view option = argv[i];
        if (option != "--port" || i + 1 >= argc)
            return usage_error("--serve takes only --port N");
        std::string_view value = argv[++i];
        unsigned port = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
        if (ec != std::errc() || end != value.data() + value.size() || port > 65535)
            return usage_error("--port takes a number from 0 to 65535, not '" + std::string(value) + "'");
        launch.port = port;
        port_given = true;
    }
    std::string failure;
    if (!(port_given ? shell::run_browser_mode(launch, failure) : shell::serve_for_user(launch, failure)))
        return run_failed(failure);
    return 0;
}

// The app window in an installed Chromium-family browser: a plain start where there is no window module.
int app_window() {
    std::string failure;
    if (!shell::run_app_window_start({shell::Mode::serve, 0, dispatch}, failure))
        return run_failed(failure);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    lumivane::platform::use_binary_standard_streams();
    std::vector<std::string> arguments = lumivane::platform::utf8_arguments(argc, argv);
    std::vector<char*> utf8_argv;
    for (auto& argument : arguments)
        utf8_argv.push_back(argument.data());
    utf8_argv.push_back(nullptr);
    argc = static_cast<int>(arguments.size());
    argv = utf8_argv.data();

    std::string_view first = argc > 1 ? argv[1] : "";
    if (first == "--help" || first == "-h") {
        std::cout << usage_text();
        return 0;
    }
    if (first == "--version" || first == "-V") {
        std::cout << config::kProductName << ' ' << config::kVersion << '\n';
        return 0;
    }
    if (first == "invoke") {
        if (argc < 3 || argc > 4) {
            std::cerr << "usage: lumivane invoke COMMAND [JSON-ARGUMENT-OBJECT]\n";
            return 2;
        }
        return invoke_command(command_table(), argv[2], argc == 4 ? argv[3] : "", std::cout, std::cerr);
    }
    if (first == "--serve")
        return serve(argc, argv);
    if (argc == 1) {
        // Where there is no window module, an installed browser's app window takes its place.
        if constexpr (shell::kHasWindowModule)
            return run_shell({shell::Mode::window, 0, dispatch});
        else
            return app_window();
    }
    // The same on every system, for tests and as a fallback where the window module cannot run.
    if (first == "--app-window" && argc == 2)
        return app_window();
    if (first == "--automation" && argc == 2)
        return run_shell({shell::Mode::automation, 0, dispatch});
    return usage_error("unknown option '" + std::string(first) + "'");
}
