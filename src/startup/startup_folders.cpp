/*
 * Finds the Startup folders through environment variables, lists the regular files in them and
 * reads the on or off state from a file name's ending. Nothing is kept between calls, and no file
 * is changed here.
 */
#include "startup/startup_folders.hpp"

#include <system_error>

#include "platform/environment.hpp"
#include "platform/os_error.hpp"
#include "platform/paths.hpp"
#include "text/text.hpp"

namespace lumivane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDisabledEnding = ".disabled";

void add_folder(std::vector<StartupFolder>& folders, std::string_view variable, std::string_view scope) {
    // Only the variable is checked; whether the folder exists shows when it is listed.
    auto base = platform::env::get(variable);
    if (!base)
        return;
    fs::path path =
        platform::path_from_utf8(*base) / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup";
    folders.push_back({std::string(scope), std::move(path)});
}

} // namespace

std::vector<StartupFolder> startup_folders() {
    std::vector<StartupFolder> folders;
    add_folder(folders, "APPDATA", "user");
    add_folder(folders, "PROGRAMDATA", "machine");
    return folders;
}

std::expected<std::vector<FolderFile>, std::string> list_folder_files(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error)
        return std::unexpected(platform::os_error_text(error));
    std::vector<FolderFile> files;
    // An error while stepping ends the loop, and the files gathered so far are still returned.
    // Only a failure to open the folder gives an error text.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        std::error_code status_error;
        // status() follows links: a link to a file counts, a dangling link does not.
        if (!entries->is_regular_file(status_error) || status_error)
            continue;
        files.push_back({platform::path_to_utf8(entries->path().filename()), entries->path()});
    }
    return files;
}

bool is_switched_off(std::string_view file_name) {
    return text::to_lower(file_name).ends_with(kDisabledEnding);
}

std::string without_disabled_endings(std::string_view file_name) {
    // `a.lnk.disabled.disabled` becomes `a.lnk`, and a name that is nothing but the ending becomes
    // empty.
    while (file_name.ends_with(kDisabledEnding))
        file_name.remove_suffix(kDisabledEnding.size());
    return std::string(file_name);
}

} // namespace lumivane
