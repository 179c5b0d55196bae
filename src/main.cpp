// Start-up: read the command line, then either run one command or start the window or browser mode.
#include <cstring>
#include <iostream>
#include <string_view>

#include "lib/app_config.hpp"
#include "lib/cli.hpp"
#include "lib/command_table.hpp"

int main(int argc, char** argv) {
    using namespace lumivane;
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
    std::cerr << "running the application failed: the window is not part of this build\n";
    return config::kRunFailedExitCode;
}
