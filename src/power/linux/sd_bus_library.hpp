#pragma once
// sd-bus, loaded from libsystemd.so.0 the first time a power command needs it. Linking libsystemd would
// load it and six libraries of its own into every start, `lumivane --version` and `invoke get_processes`
// included; loaded here, only the power commands on the Linux desktop pay for it.
#include <systemd/sd-bus.h>

#include <string>

namespace lumivane::power_profiles {

// Every sd-bus function the power commands call; the types come from the library's own header.
#define LUMIVANE_SD_BUS_FUNCTIONS(X)                                                                         \
    X(sd_bus_open_system)                                                                                    \
    X(sd_bus_flush_close_unref)                                                                              \
    X(sd_bus_set_method_call_timeout)                                                                        \
    X(sd_bus_get_property_string)                                                                            \
    X(sd_bus_get_property)                                                                                   \
    X(sd_bus_set_property)                                                                                   \
    X(sd_bus_message_enter_container)                                                                        \
    X(sd_bus_message_exit_container)                                                                         \
    X(sd_bus_message_read_basic)                                                                             \
    X(sd_bus_message_peek_type)                                                                              \
    X(sd_bus_message_skip)                                                                                   \
    X(sd_bus_message_unref)                                                                                  \
    X(sd_bus_error_free)                                                                                     \
    X(sd_bus_error_is_set)

struct SdBus {
#define LUMIVANE_SD_BUS_MEMBER(name) decltype(&::name) name = nullptr;
    LUMIVANE_SD_BUS_FUNCTIONS(LUMIVANE_SD_BUS_MEMBER)
#undef LUMIVANE_SD_BUS_MEMBER
};

/// The loaded functions, or nullptr when the library or one of them is missing (`problem` then says
/// what). Loaded once; the library stays loaded until the process ends.
const SdBus* sd_bus_library(std::string* problem = nullptr);

} // namespace lumivane::power_profiles
