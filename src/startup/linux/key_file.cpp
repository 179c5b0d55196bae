/*
 * Parses the bytes of a desktop entry into a DesktopEntry through GLib functions looked up at run
 * time. The first call of read_desktop_entry loads the library and fills one table of function
 * pointers that later calls share; a failed load is kept there as an error text and not tried
 * again. That text must be checked before a pointer is used, since the helpers call through the
 * table unchecked. Once the text has parsed, each key is fetched separately, so a missing or
 * malformed key leaves its field at a default and does not fail the read.
 */
#include "startup/linux/key_file.hpp"

#include <dlfcn.h>
#include <glib.h>

#include <memory>

namespace lumivane::autostart {

namespace {

constexpr const char* kGroup = "Desktop Entry";

// The GLib functions we call, looked up once in the library the system has.
struct Glib {
    // decltype takes only the signature from the GLib header, so these fields create no link-time
    // reference to the library.
    decltype(&g_key_file_new) key_file_new = nullptr;
    decltype(&g_key_file_free) key_file_free = nullptr;
    decltype(&g_key_file_load_from_data) load_from_data = nullptr;
    decltype(&g_key_file_get_start_group) get_start_group = nullptr;
    decltype(&g_key_file_get_string) get_string = nullptr;
    decltype(&g_key_file_get_locale_string) get_locale_string = nullptr;
    decltype(&g_key_file_get_boolean) get_boolean = nullptr;
    decltype(&g_key_file_get_string_list) get_string_list = nullptr;
    decltype(&g_free) free = nullptr;
    decltype(&g_strfreev) strfreev = nullptr;
    decltype(&g_error_free) error_free = nullptr;
    std::string error; ///< why it could not be loaded; empty when it was
};

// F is deduced from the field, which gives the untyped symbol its signature. The compiler cannot
// check that `name` belongs to that field, so the two must be kept in step by hand.
template <typename F> bool find(void* library, const char* name, F& out) {
    out = reinterpret_cast<F>(::dlsym(library, name));
    return out != nullptr;
}

Glib load_glib() {
    Glib glib;
    // Kept open for the rest of the run: its functions are used whenever entries are read.
    void* library = ::dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // Reading dlerror also clears it, and it may return null, so its result is kept and tested
        // once.
        const char* why = ::dlerror();
        glib.error =
            std::string("The key-file reader (GLib) could not be loaded: ") + (why ? why : "unknown error");
        return glib;
    }
    // The chain stops at the first symbol not found and leaves the later pointers null, so a table
    // with an error text may be half filled.
    bool all = find(library, "g_key_file_new", glib.key_file_new) &&
               find(library, "g_key_file_free", glib.key_file_free) &&
               find(library, "g_key_file_load_from_data", glib.load_from_data) &&
               find(library, "g_key_file_get_start_group", glib.get_start_group) &&
               find(library, "g_key_file_get_string", glib.get_string) &&
               find(library, "g_key_file_get_locale_string", glib.get_locale_string) &&
               find(library, "g_key_file_get_boolean", glib.get_boolean) &&
               find(library, "g_key_file_get_string_list", glib.get_string_list) &&
               find(library, "g_free", glib.free) && find(library, "g_strfreev", glib.strfreev) &&
               find(library, "g_error_free", glib.error_free);
    if (!all)
        glib.error = "The key-file reader (GLib) lacks a function this program uses";
    return glib;
}

// The static is initialised once even when threads arrive together, and a failed load stays for
// the rest of the run.
const Glib& glib() {
    static const Glib loaded = load_glib();
    return loaded;
}

struct KeyFileFree {
    void operator()(GKeyFile* file) const { glib().key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

// Takes over a string GLib allocated: copies it, then releases it with GLib's own g_free. Null
// gives "" and is fine for g_free.
std::string take_string(gchar* value) {
    std::string out = value ? value : "";
    glib().free(value);
    return out;
}

// A missing or undecodable key gives nullopt, while a key present with no text ("Exec=") gives "",
// so callers can tell the two apart.
std::optional<std::string> optional_string(GKeyFile* file, const char* key) {
    GError* error = nullptr;
    gchar* value = glib().get_string(file, kGroup, key, &error);
    if (error != nullptr) {
        glib().error_free(error);
        return std::nullopt;
    }
    return take_string(value);
}

// GLib splits the value at ";", its default separator, so "GNOME;KDE;" gives two elements.
std::optional<std::vector<std::string>> optional_list(GKeyFile* file, const char* key) {
    GError* error = nullptr;
    gsize length = 0;
    gchar** values = glib().get_string_list(file, kGroup, key, &length, &error);
    if (error != nullptr) {
        glib().error_free(error);
        return std::nullopt;
    }
    std::vector<std::string> out;
    for (gsize i = 0; i < length; ++i)
        out.emplace_back(values[i]);
    // Frees the strings as well as the array, so it must follow the copying.
    glib().strfreev(values);
    return out;
}

// A boolean that is missing or not a valid boolean counts as not set, as desktops read it.
bool boolean_or(GKeyFile* file, const char* key, bool fallback) {
    // get_boolean returns FALSE for a failure too; only the error tells that from a real false.
    GError* error = nullptr;
    const gboolean value = glib().get_boolean(file, kGroup, key, &error);
    if (error != nullptr) {
        glib().error_free(error);
        return fallback;
    }
    return value != FALSE;
}

} // namespace

std::expected<DesktopEntry, std::string> read_desktop_entry(std::string_view bytes) {
    const Glib& g = glib();
    if (!g.error.empty())
        return std::unexpected(g.error);
    KeyFile file(g.key_file_new());
    GError* error = nullptr;
    if (!g.load_from_data(file.get(), bytes.data(), bytes.size(), G_KEY_FILE_NONE, &error)) {
        // Copied before g_error_free, which releases the message along with the error.
        std::string message =
            error != nullptr && error->message != nullptr ? error->message : "unknown error";
        if (error != nullptr)
            g.error_free(error);
        return std::unexpected("Not a valid desktop entry: " + message);
    }
    // When there is no group at all the name is null, which take_string turns into "", so that
    // text is refused here as well.
    if (take_string(g.get_start_group(file.get())) != kGroup)
        return std::unexpected(
            std::string("Not a valid desktop entry: it does not begin with [Desktop Entry]"));

    DesktopEntry entry;
    error = nullptr;
    // The null locale makes GLib choose by the environment's languages. A failed lookup returns
    // null, so an entry without a Name is accepted with an empty one.
    gchar* name = g.get_locale_string(file.get(), kGroup, "Name", nullptr, &error);
    if (error != nullptr)
        g.error_free(error);
    entry.name = take_string(name);
    entry.exec = optional_string(file.get(), "Exec");
    entry.try_exec = optional_string(file.get(), "TryExec");
    entry.hidden = boolean_or(file.get(), "Hidden", false);
    entry.gnome_enabled = boolean_or(file.get(), "X-GNOME-Autostart-enabled", true);
    entry.only_show_in = optional_list(file.get(), "OnlyShowIn");
    entry.not_show_in = optional_list(file.get(), "NotShowIn");
    return entry;
}

} // namespace lumivane::autostart
