// The shell module's one exported function, looked up by name after the executable loads the module.
#include <type_traits>

#include "shell/transports.hpp"

extern "C" __attribute__((visibility("default"))) bool
lumivane_shell_run(const lumivane::shell::Launch& launch, std::string& failure) {
    using lumivane::shell::Mode;
    if (launch.dispatch == nullptr) {
        failure = "no call handler was given to the shell";
        return false;
    }
    if (launch.mode == Mode::serve) {
        failure = "browser mode is run by the executable, not by the window module";
        return false;
    }
    return lumivane::shell::run_window(launch, failure);
}

// The executable and the module must agree on the entry's type.
static_assert(std::is_same_v<decltype(&lumivane_shell_run), lumivane::shell::EntryFn>);
