/*
 * Resolves the sd-bus functions at run time and hands them out as one table of pointers. The first
 * call to sd_bus_library runs the loader; later calls reuse its stored outcome, failure included,
 * so a library installed afterwards goes unnoticed until the process restarts.
 */
#include "power/linux/sd_bus_library.hpp"

#include <dlfcn.h>

namespace lumivane::power_profiles {

namespace {

struct Loaded {
    SdBus functions;
    std::string problem;
    bool complete = false;
};

const Loaded& load() {
    static const Loaded loaded = [] {
        Loaded out;
        void* handle = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* error = ::dlerror();
            out.problem = error != nullptr ? error : "libsystemd.so.0 could not be loaded";
            return out;
        }
        out.complete = true;
// Each symbol is looked up even after one was missing, but the complete flag lets just the first
// missing name set the problem text.
#define LUMIVANE_SD_BUS_LOAD(name)                                                                           \
    out.functions.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));                        \
    if (out.functions.name == nullptr && out.complete) {                                                     \
        out.complete = false;                                                                                \
        out.problem = "libsystemd.so.0 has no " #name;                                                       \
    }
        LUMIVANE_SD_BUS_FUNCTIONS(LUMIVANE_SD_BUS_LOAD)
#undef LUMIVANE_SD_BUS_LOAD
        return out;
    }();
    return loaded;
}

} // namespace

const SdBus* sd_bus_library(std::string* problem) {
    const Loaded& loaded = load();
    if (!loaded.complete) {
        if (problem != nullptr)
            *problem = loaded.problem;
        return nullptr;
    }
    return &loaded.functions;
}

} // namespace lumivane::power_profiles
