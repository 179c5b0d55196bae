/*
 * Reads and sets the power profile over the system D-Bus and translates between profiles and the
 * program's modes. A request opens a bus connection, read_state finds the service name that
 * answers and collects its state, and info_from turns that into the reported modes. Failures
 * travel as BusFailure, holding either a D-Bus error name or an errno value, until failure_text
 * words them. The sd-bus functions come from a library loaded at run time, so open_bus must
 * succeed before the other bus helpers are used.
 */
#include "power/linux/power_profiles.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "platform/os_error.hpp"
#include "power/linux/sd_bus_library.hpp"
#include "power/performance_mode.hpp"

namespace lumivane::power_profiles {

namespace {

constexpr std::string_view kDaemon = "power-profiles-daemon";

struct Service {
    const char* name; ///< the bus name, which is also the interface's name
    const char* path;
};

// The newer name first: a daemon that has both answers there, one that has only the old name
// (Debian 12's 0.12) answers on the second.
constexpr std::array<Service, 2> kServices{{
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"},
}};

struct ProfileOfMode {
    std::string_view mode;
    std::string_view profile;
};
// Searched in both directions, so modes and profiles must each stay unique. Only quiet has a
// different name on the daemon's side.
constexpr std::array<ProfileOfMode, 3> kProfiles{{
    {"performance", "performance"},
    {"balanced", "balanced"},
    {"quiet", "power-saver"},
}};

// Only called once open_bus has loaded the library.
const SdBus& sd() {
    return *sd_bus_library();
}

// polkit may take a moment to decide; the bus never keeps a command waiting longer than this.
constexpr std::uint64_t kCallTimeoutUs = 10'000'000;

struct BusUnref {
    // Sends what is still queued before closing, then drops the reference.
    void operator()(sd_bus* bus) const { sd().sd_bus_flush_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusUnref>;

struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd().sd_bus_message_unref(message); }
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageUnref>;

/// An sd_bus_error that frees itself.
struct CallError {
    sd_bus_error error{}; // what SD_BUS_ERROR_NULL spells as a C compound literal
    CallError() = default;
    // A copy would share the error's strings, and both destructors would free them.
    CallError(const CallError&) = delete;
    CallError& operator=(const CallError&) = delete;
    ~CallError() {
        // Asks for the library itself instead of using sd(), so destruction does not depend on a
        // successful load.
        if (const SdBus* library = sd_bus_library())
            library->sd_bus_error_free(&error);
    }

    BusFailure failure(int result) const {
        // A D-Bus error gives its name and leaves the number at 0. Without one, the negative
        // result becomes a positive errno, so -ENOENT is stored as ENOENT. Later code tells the
        // two kinds apart by whether the name is empty.
        if (sd().sd_bus_error_is_set(&error))
            return {error.name, error.message != nullptr ? error.message : "", 0};
        return {"", "", -result};
    }
};

std::unexpected<BusFailure> errno_failure(int result) {
    return std::unexpected(BusFailure{"", "", -result});
}

std::expected<BusPtr, BusFailure> open_bus() {
    std::string problem;
    // ELIBACC marks a library that could not be loaded, and the loader's own explanation goes
    // along as the message for failure_text.
    if (sd_bus_library(&problem) == nullptr)
        return std::unexpected(BusFailure{"", problem, ELIBACC});
    sd_bus* raw = nullptr;
    int r = sd().sd_bus_open_system(&raw);
    if (r < 0)
        return errno_failure(r);
    BusPtr bus(raw);
    sd().sd_bus_set_method_call_timeout(bus.get(), kCallTimeoutUs);
    return bus;
}

std::expected<std::string, BusFailure> read_string(sd_bus* bus, const Service& service,
                                                   const char* property) {
    CallError call;
    char* value = nullptr;
    int r = sd().sd_bus_get_property_string(bus, service.name, service.path, service.name, property,
                                            &call.error, &value);
    if (r < 0)
        return std::unexpected(call.failure(r));
    std::string text = value != nullptr ? value : "";
    // The property string is allocated for the caller, so it is copied first and then released
    // with free.
    std::free(value);
    return text;
}

// Profiles is a list of dictionaries; each names its profile under "Profile" (the others say which
// driver serves it, which the modes do not need).
int parse_profiles(sd_bus_message* message, std::vector<std::string>& out) {
    int r = sd().sd_bus_message_enter_container(message, 'a', "a{sv}");
    if (r < 0)
        return r;
    // Entering a container returns a positive number on success, 0 at the end of the surrounding
    // array and a negative errno on failure. Both loops therefore stop on 0 or less and check the
    // sign afterwards. Every entered level has to be left again before the next element can be
    // read.
    while ((r = sd().sd_bus_message_enter_container(message, 'a', "{sv}")) > 0) {
        while ((r = sd().sd_bus_message_enter_container(message, 'e', "sv")) > 0) {
            const char* key = nullptr;
            const char* contents = nullptr;
            if ((r = sd().sd_bus_message_read_basic(message, 's', &key)) < 0)
                return r;
            // For a variant, the contents are the signature of the value inside, which shows
            // whether it holds a string before it is entered.
            if ((r = sd().sd_bus_message_peek_type(message, nullptr, &contents)) < 0)
                return r;
            // Any other key, or a Profile that is not a string, has its variant skipped whole.
            // Either way the entry is read to its end, which leaving it requires.
            if (std::string_view(key) == "Profile" && contents != nullptr &&
                std::string_view(contents) == "s") {
                const char* name = nullptr;
                if ((r = sd().sd_bus_message_enter_container(message, 'v', "s")) < 0 ||
                    (r = sd().sd_bus_message_read_basic(message, 's', &name)) < 0 ||
                    (r = sd().sd_bus_message_exit_container(message)) < 0)
                    return r;
                // The name points into the message, so the list keeps its own copy that outlives
                // the reply.
                out.emplace_back(name);
            } else if ((r = sd().sd_bus_message_skip(message, "v")) < 0) {
                return r;
            }
            if ((r = sd().sd_bus_message_exit_container(message)) < 0)
                return r;
        }
        if (r < 0)
            return r;
        if ((r = sd().sd_bus_message_exit_container(message)) < 0)
            return r;
    }
    if (r < 0)
        return r;
    return sd().sd_bus_message_exit_container(message);
}

std::expected<std::vector<std::string>, BusFailure> read_profiles(sd_bus* bus, const Service& service) {
    CallError call;
    sd_bus_message* raw = nullptr;
    int r = sd().sd_bus_get_property(bus, service.name, service.path, service.name, "Profiles", &call.error,
                                     &raw, "aa{sv}");
    if (r < 0)
        return std::unexpected(call.failure(r));
    // Takes ownership before parsing, so the reply is released on the error path too.
    MessagePtr reply(raw);
    std::vector<std::string> profiles;
    if ((r = parse_profiles(reply.get(), profiles)) < 0)
        return errno_failure(r);
    return profiles;
}

// Services differ in how they report a property they do not have, so both error names count. This
// is applied only to PerformanceDegraded; the other two properties are required.
bool is_unknown_property(const BusFailure& failure) {
    return failure.name == "org.freedesktop.DBus.Error.UnknownProperty" ||
           failure.name == "org.freedesktop.DBus.Error.InvalidArgs";
}

struct Found {
    // Points into the static kServices table, so it stays valid after read_state returns, and
    // set_mode can write to the same service that was read.
    const Service* service = nullptr;
    DaemonState state;
};

std::expected<Found, BusFailure> read_state(sd_bus* bus) {
    BusFailure last;
    for (const auto& service : kServices) {
        auto active = read_string(bus, service, "ActiveProfile");
        if (!active) {
            // Only an absent service leads on to the next name. A refusal or a timeout ends the
            // search at once, since it does not show that the daemon is missing.
            if (!means_no_daemon(active.error()))
                return std::unexpected(active.error());
            last = active.error();
            continue;
        }
        auto profiles = read_profiles(bus, service);
        if (!profiles)
            return std::unexpected(profiles.error());
        // Older daemons and other implementations may lack it: then nothing is held back.
        auto degraded = read_string(bus, service, "PerformanceDegraded");
        if (!degraded && !is_unknown_property(degraded.error()))
            return std::unexpected(degraded.error());
        return Found{&service, {std::move(*active), std::move(*profiles), degraded.value_or("")}};
    }
    // Reached when neither name answered; the failure kept is the one from the last name tried.
    return std::unexpected(last);
}

std::string capitalised(std::string_view word) {
    std::string out(word);
    // Changes plain ASCII letters only, independent of the locale.
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z')
        out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

std::string not_offered(std::string_view mode) {
    return std::string(kDaemon) + " does not offer the " + std::string(profile_of(mode)) + " profile";
}

} // namespace

std::string_view profile_of(std::string_view mode) {
    for (const auto& entry : kProfiles) {
        if (entry.mode == mode)
            return entry.profile;
    }
    // An unknown mode gives an empty view, not an error.
    return {};
}

std::string_view mode_of(std::string_view profile) {
    for (const auto& entry : kProfiles) {
        if (entry.profile == profile)
            return entry.mode;
    }
    // A profile outside the table, such as one a different implementation adds, still gets a
    // reportable mode; info_from passes the raw profile name beside it.
    return "unknown";
}

bool means_no_daemon(const BusFailure& failure) {
    // Without a D-Bus name the connection itself failed: no socket (ENOENT), nobody listening on
    // it (ECONNREFUSED) or no client library (ELIBACC).
    if (failure.name.empty())
        return failure.error_number == ENOENT || failure.error_number == ECONNREFUSED ||
               failure.error_number == ELIBACC;
    return failure.name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
           failure.name == "org.freedesktop.DBus.Error.NameHasNoOwner";
}

std::string failure_text(const BusFailure& failure) {
    const std::string unavailable = "Power modes are not available on this system: ";
    // Tested before the general errno branch, because means_no_daemon is true for ELIBACC as well
    // and would blame a missing bus.
    if (failure.name.empty() && failure.error_number == ELIBACC)
        return unavailable + "the system library that reaches " + std::string(kDaemon) + " is missing (" +
               failure.message + ").";
    if (failure.name.empty()) {
        std::string error =
            platform::os_error_text(std::error_code(failure.error_number, std::system_category()));
        if (means_no_daemon(failure))
            return unavailable + "there is no system bus to reach " + std::string(kDaemon) + ". " + error;
        return "Could not talk to " + std::string(kDaemon) + ": " + error;
    }
    if (means_no_daemon(failure))
        return unavailable + std::string(kDaemon) + " is not running.";
    if (failure.name == "org.freedesktop.DBus.Error.AccessDenied" ||
        failure.name == "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired")
        return "The system refused to change the power mode (" + failure.message + ").";
    // Anything else is passed on in the daemon's own words.
    return failure.message.empty() ? failure.name : failure.message;
}

PerformanceModeInfo info_from(const DaemonState& state) {
    PerformanceModeInfo info{
        std::string(mode_of(state.active)), state.active, std::string(kDaemon), {}, state.degraded};
    // Every mode is listed, offered or not. With the profiles balanced and power-saver,
    // performance is marked unavailable and carries the reason, while the other two have an empty
    // reason.
    for (std::string_view mode : kModeNames) {
        bool offered =
            std::find(state.profiles.begin(), state.profiles.end(), profile_of(mode)) != state.profiles.end();
        info.modes.push_back(
            {std::string(mode), offered, offered ? "" : not_offered(mode) + " on this system"});
    }
    return info;
}

PerformanceModeInfo info_without_daemon(const BusFailure& failure) {
    PerformanceModeInfo info{"unknown", "", std::string(kDaemon), {}, ""};
    // All modes are unavailable for the same reason, so a caller can show the usual list with an
    // explanation.
    for (std::string_view mode : kModeNames)
        info.modes.push_back({std::string(mode), false, failure_text(failure)});
    return info;
}

std::expected<PerformanceModeInfo, std::string> get_mode() {
    auto bus = open_bus();
    // Both branches below replace this placeholder, which lets connection and read failures share
    // the handling that follows.
    std::expected<Found, BusFailure> found = std::unexpected(BusFailure{});
    if (bus)
        found = read_state(bus->get());
    else
        found = std::unexpected(bus.error());
    if (found)
        return info_from(found->state);
    // When reading, an absent daemon is a normal answer. set_mode reports the same condition as an
    // error, because the change cannot be made.
    if (means_no_daemon(found.error()))
        return info_without_daemon(found.error());
    return std::unexpected(failure_text(found.error()));
}

std::expected<PerformanceModeInfo, std::string> set_mode(std::string_view mode) {
    // Checked before the bus is opened, so an unsupported word costs no connection.
    auto word = mode_word(mode);
    if (!word)
        return std::unexpected(unsupported_mode_message(mode));
    auto bus = open_bus();
    if (!bus)
        return std::unexpected(failure_text(bus.error()));
    auto found = read_state(bus->get());
    if (!found)
        return std::unexpected(failure_text(found.error()));

    // The daemon's word is not enough: 0.12 with its placeholder driver accepts "performance" although
    // it does not list it, and then reports a profile that does nothing.
    const std::string profile(profile_of(*word));
    const auto& offered = found->state.profiles;
    // Asking for performance when only balanced and power-saver are listed stops here, before
    // anything is written.
    if (std::find(offered.begin(), offered.end(), profile) == offered.end())
        return std::unexpected(capitalised(*word) +
                               " mode is not available on this system: " + not_offered(*word) + ".");

    CallError call;
    const Service& service = *found->service;
    // The value is passed as a variable argument described by "s", which takes a null-terminated C
    // string; that is why the profile is held in a std::string.
    int r = sd().sd_bus_set_property(bus->get(), service.name, service.path, service.name, "ActiveProfile",
                                     &call.error, "s", profile.c_str());
    if (r < 0)
        return std::unexpected(failure_text(call.failure(r)));

    // What the daemon reports now, not what was asked for.
    auto after = read_state(bus->get());
    // The set call has already succeeded by now, so an error here concerns the second reading, not
    // the change.
    if (!after)
        return std::unexpected(failure_text(after.error()));
    return info_from(after->state);
}

} // namespace lumivane::power_profiles
