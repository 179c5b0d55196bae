#pragma once
// The command bridge: command name -> read argument -> run -> encode. Transport-independent: the
// window, browser mode and the command line all hand their calls to one CommandTable.
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include <nlohmann/json.hpp>

#include "records/arguments.hpp"
#include "records/json_writer.hpp"

namespace lumivane {

/// A payload that arrived as bytes rather than as a JSON value.
struct RawBytes {
    std::string bytes;
};

/// The argument payload of a call: a parsed JSON value (normally an object) or raw bytes.
using Payload = std::variant<nlohmann::json, RawBytes>;

/// The one answer to a handled call.
struct Answer {
    enum class Kind {
        success, ///< `json` is the encoded success value
        error,   ///< `json` is the command's own error text as a JSON string
        refused  ///< `json` is the bridge's invalid-arguments text as a JSON string; the command did not run
    };
    Kind kind = Kind::success;
    std::string json;

    bool ok() const { return kind == Kind::success; }
};

class CommandTable {
public:
    using Handler = std::function<Answer(const Payload&)>;

    /// Registers a command under its exact name. A name registered twice keeps the later handler.
    void add(std::string name, Handler handler);

    /// A command without an argument: `fn()` returns its value, or `std::expected<value, std::string>`.
    template <class Fn> void add_plain(std::string name, Fn fn) {
        add(std::move(name), [fn = std::move(fn)](const Payload&) { return answer_from(fn()); });
    }

    /// A command with one argument read from the payload's member `key`.
    template <class Arg, class Fn> void add_with(std::string name, std::string key, Fn fn) {
        auto command = name;
        add(std::move(name), [fn = std::move(fn), key = std::move(key), command](const Payload& payload) {
            const auto* object = std::get_if<nlohmann::json>(&payload);
            if (object == nullptr)
                return refusal(key, command, "the payload is raw bytes, not a JSON object");
            if (!object->is_object())
                return refusal(key, command, "the payload is not a JSON object");
            auto member = object->find(key);
            if (member == object->end())
                return refusal(key, command, "missing required key " + key);
            auto decoded = ArgumentDecoder<Arg>::decode(*member);
            if (!decoded)
                return refusal(key, command, decoded.error());
            return answer_from(fn(std::move(*decoded)));
        });
    }

    /// A command with one argument read from `key` and a second, optional one from `optional_key`:
    /// `fn(arg, std::optional<Opt>)`. An optional member that is present must decode like any other.
    template <class Arg, class Opt, class Fn>
    void add_with_optional(std::string name, std::string key, std::string optional_key, Fn fn) {
        auto command = name;
        add(std::move(name), [fn = std::move(fn), key = std::move(key),
                              optional_key = std::move(optional_key), command](const Payload& payload) {
            const auto* object = std::get_if<nlohmann::json>(&payload);
            if (object == nullptr)
                return refusal(key, command, "the payload is raw bytes, not a JSON object");
            if (!object->is_object())
                return refusal(key, command, "the payload is not a JSON object");
            auto member = object->find(key);
            if (member == object->end())
                return refusal(key, command, "missing required key " + key);
            auto decoded = ArgumentDecoder<Arg>::decode(*member);
            if (!decoded)
                return refusal(key, command, decoded.error());
            std::optional<Opt> second;
            if (auto extra = object->find(optional_key); extra != object->end()) {
                auto read = ArgumentDecoder<Opt>::decode(*extra);
                if (!read)
                    return refusal(optional_key, command, read.error());
                second = std::move(*read);
            }
            return answer_from(fn(std::move(*decoded), std::move(second)));
        });
    }

    /// Handles one call. No value means "not handled": the name is not in the table, and the
    /// transport answers with its own not-found text. Never throws.
    std::optional<Answer> handle(std::string_view name, const Payload& payload) const;

    bool contains(std::string_view name) const;
    std::vector<std::string> names() const;

    static Answer refusal(std::string_view key, std::string_view command, std::string_view detail);

private:
    template <class T> static Answer answer_from(T&& value) {
        using V = std::remove_cvref_t<T>;
        if constexpr (is_expected<V>::value) {
            if (!value)
                return {Answer::Kind::error, json::quote(value.error())};
            return {Answer::Kind::success, json::encode(*value)};
        } else {
            return {Answer::Kind::success, json::encode(value)};
        }
    }
    template <class T> struct is_expected : std::false_type {};
    template <class T, class E> struct is_expected<std::expected<T, E>> : std::true_type {};

    std::map<std::string, Handler, std::less<>> m_handlers;
};

/// The shell's not-found text for a name outside the table, with invalid UTF-8 in the name repaired.
std::string not_found_text(std::string_view name);

/// The application's table: every command that exists, wired to its implementation.
const CommandTable& command_table();

} // namespace lumivane
