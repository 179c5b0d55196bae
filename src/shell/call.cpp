/*
 * Turns a request's path and body into a command name and a payload, runs the command, and wraps
 * its reply as JSON text. A reply carries JSON whether the command worked or failed. So
 * answer_text can splice it in unparsed, while error_text has to parse it back.
 */
#include "shell/call.hpp"

#include <exception>

#include "text/text.hpp"

namespace lumivane::shell {

namespace {

Reply failure_reply(std::string_view name, std::string_view why) {
    std::string text = "The command " + std::string(name) + " failed: " + std::string(why);
    // Invalid UTF-8 in an exception's text is replaced here; by default dump would throw, and out
    // of answer_call's catch block.
    return {false, nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

} // namespace

Payload payload_from_text(std::string_view text) {
    // Empty text is not valid JSON, so without this test it would end up as raw bytes.
    if (text.empty())
        return nlohmann::json::object();
    auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return RawBytes{std::string(text)};
    return value;
}

std::string command_name(std::string_view path) {
    std::string_view raw = path.substr(kInvokePrefix.size());
    std::string name;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            name.push_back(raw[i]);
            continue;
        }
        // For "%5F" high is 5 and low is 15, which gives 95, an underscore; an escape cut short by
        // the end gives -1.
        int high = i + 2 < raw.size() ? text::hex_digit(raw[i + 1]) : -1;
        int low = i + 2 < raw.size() ? text::hex_digit(raw[i + 2]) : -1;
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return std::string(raw);
        name.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return name;
}

Reply answer_call(const Launch& launch, std::string_view name, const Payload& payload) {
    try {
        return launch.dispatch(name, payload);
    } catch (const std::exception& e) {
        return failure_reply(name, e.what());
    } catch (...) {
        return failure_reply(name, "unknown error");
    }
}

std::string answer_text(const Reply& reply) {
    std::string text = reply.ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
    text += reply.json;
    text += '}';
    return text;
}

std::string error_text(const Reply& reply) {
    auto value = nlohmann::json::parse(reply.json, nullptr, /*allow_exceptions=*/false);
    if (value.is_string())
        return value.get<std::string>();
    return reply.json; // not a string: pass the JSON text on rather than lose it
}

} // namespace lumivane::shell
