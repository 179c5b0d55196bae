// `reg`: a stand-in for the Windows registry tool on hosts that have none. It speaks the same
// command lines as the real tool for the operations LumiVane uses (query, add, delete on the user and
// machine hives), prints the same output and returns the same exit codes, and keeps each hive in a
// state file (see state_file.hpp for where).
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ascii.hpp"
#include "hive.hpp"
#include "request.hpp"
#include "state_file.hpp"

namespace {

using namespace standin;

constexpr std::string_view kNotFound = "The system was unable to find the specified registry key or value.";

void out(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// Pending output is flushed first to keep it ahead of the error on a shared terminal. The return
// value 1 is the exit code for every failure reported here.
int fail(std::string_view message) {
    std::fflush(stdout);
    std::string line = "ERROR: " + std::string(message) + "\r\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 1;
}

// Only the root half of the key decides the file; the path below it plays no part. Finding the
// user's directory can fail, and that error is passed on.
std::expected<std::filesystem::path, Failure> hive_file(const KeyName& key) {
    if (key.machine)
        return machine_state_dir() / "hklm.hive";
    auto dir = user_state_dir();
    if (!dir)
        return std::unexpected(dir.error());
    return *dir / "hkcu.hive";
}

// Keeps two cases apart: no content yet means a fresh hive, while content that does not parse is
// an error. Treating damage as a fresh hive would let the next change replace what is left of the
// user's keys.
std::expected<Hive, Failure> parse_hive(const std::optional<std::string>& content,
                                        const std::filesystem::path& file) {
    if (!content)
        return Hive::fresh();
    auto hive = Hive::parse(*content);
    if (!hive)
        return std::unexpected(Failure{"The registry state file " + file.string() + " is damaged."});
    return std::move(*hive);
}

// For reading only. Changes go through change_hive, which parses the content again instead of
// using a hive loaded earlier.
std::expected<Hive, Failure> load(const KeyName& key) {
    auto file = hive_file(key);
    if (!file)
        return std::unexpected(file.error());
    auto content = read_state(*file);
    if (!content)
        return std::unexpected(content.error());
    return parse_hive(*content, *file);
}

// Changes the key's hive under its lock; `change` reports a failure by message.
int change_hive(const KeyName& key, const std::function<std::optional<Failure>(Hive&)>& change) {
    auto found = hive_file(key);
    if (!found)
        return fail(found.error().message);
    const auto& file = *found;
    auto done = update_state(
        file, [&](const std::optional<std::string>& content) -> std::expected<std::string, Failure> {
            auto hive = parse_hive(content, file);
            if (!hive)
                return std::unexpected(hive.error());
            // A failure from `change` is returned in place of new text, so the half-changed hive
            // is dropped unserialized and the success message below is not printed.
            if (auto failure = change(*hive))
                return std::unexpected(*failure);
            return hive->serialize();
        });
    if (!done)
        return fail(done.error().message);
    out("The operation completed successfully.\r\n");
    return 0;
}

// Only the first letter counts, so "y" and "Yes" both agree. An empty line, other text or the end
// of input means no, so a run without input does not delete or overwrite. Callers return 1 after a
// refusal.
bool confirmed(const std::string& question) {
    out(question + " (Yes/No)? ");
    // The question ends without a newline, so buffered output might not show before the wait for
    // an answer.
    std::fflush(stdout);
    std::string answer;
    if (std::getline(std::cin, answer) && !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y'))
        return true;
    out("\r\nThe operation was canceled by the user.\r\n");
    return false;
}

std::string value_line(const RegValue& value) {
    return "    " + (value.name.empty() ? std::string("(Default)") : value.name) + "    " + value.type +
           "    " + value.data + "\r\n";
}

// Collects the whole output before printing, so a failed lookup leaves standard output empty.
int query(const Request& request) {
    auto hive = load(request.key);
    if (!hive)
        return fail(hive.error().message);
    RegKey* key = hive->find_key(request.key.path);
    if (key == nullptr)
        return fail(kNotFound);
    std::string text = "\r\n";
    // An empty name that is present asks for the default value; an absent name asks for the whole
    // key.
    if (request.value_name) {
        const RegValue* value = Hive::find_value(*key, *request.value_name);
        if (value == nullptr)
            return fail(kNotFound);
        text += request.key.display + "\r\n" + value_line(*value) + "\r\n";
    } else {
        auto subkeys = hive->subkeys(request.key.path);
        // The key's own heading appears only if it has values. For HKCU\Software with no values
        // and a subkey Microsoft, the output is just "HKEY_CURRENT_USER\Software\Microsoft"
        // between blank lines. A key with neither prints one blank line and still succeeds.
        if (!key->values.empty()) {
            text += request.key.display + "\r\n";
            for (const auto& value : key->values)
                text += value_line(value);
        }
        for (const auto& subkey : subkeys)
            text += request.key.display + "\\" + subkey + "\r\n";
        if (!key->values.empty() || !subkeys.empty())
            text += "\r\n";
    }
    out(text);
    return 0;
}

int add(const Request& request) {
    // Checked before any hive is opened, so bad data fails without a question or a change. A
    // missing type counts as REG_SZ and missing data as empty text.
    auto data = normalized_data(request.type.value_or("REG_SZ"), request.data.value_or(""));
    if (!data)
        return fail(data.error());
    // This hive serves only to decide whether to ask and is then discarded. Asking here, before
    // change_hive, means its lock is not held while the user thinks. A new value, or a key without
    // a value name, needs no question.
    if (request.value_name && !request.force) {
        auto hive = load(request.key);
        if (!hive)
            return fail(hive.error().message);
        RegKey* key = hive->find_key(request.key.path);
        if (key != nullptr && Hive::find_value(*key, *request.value_name) != nullptr &&
            !confirmed("Value " + *request.value_name + " exists, overwrite"))
            return 1;
    }
    return change_hive(request.key, [&](Hive& hive) -> std::optional<Failure> {
        // Missing parents are created too. The depth limit that create_key expects was checked
        // when the request was parsed.
        RegKey& key = hive.create_key(request.key.path);
        if (request.value_name)
            Hive::set_value(key, {*request.value_name, data->type, data->data});
        return std::nullopt;
    });
}

int remove(const Request& request) {
    if (!request.force) {
        std::string question = request.value_name
                                   ? "Delete the registry value " + *request.value_name
                                   : "Permanently delete the registry key " + request.key.display;
        if (!confirmed(question))
            return 1;
    }
    return change_hive(request.key, [&](Hive& hive) -> std::optional<Failure> {
        if (!request.value_name) {
            // The root cannot be deleted. Without this test remove_key would return false for it
            // and the user would read that the key was not found.
            if (request.key.path.empty())
                return Failure{"Access is denied."};
            if (!hive.remove_key(request.key.path))
                return Failure{std::string(kNotFound)};
            return std::nullopt;
        }
        // A missing key and a missing value give the same message.
        RegKey* key = hive.find_key(request.key.path);
        if (key == nullptr || !Hive::remove_value(*key, *request.value_name))
            return Failure{std::string(kNotFound)};
        return std::nullopt;
    });
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    auto request = parse_request(args);
    if (!request)
        return fail(request.error());
    // Help comes before the dispatch because such a request carries no key, and its operation is
    // empty for the general help.
    if (request->help) {
        out(usage_text(request->operation));
        return 0;
    }
    if (request->operation == "query")
        return query(*request);
    if (request->operation == "add")
        return add(*request);
    // parse_request lets through only query, add and delete, so what remains is delete. A new
    // operation needs its own branch above this line.
    return remove(*request);
}
