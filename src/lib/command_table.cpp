#include "lib/command_table.hpp"

#include <exception>

#include "text/text.hpp"

namespace lumivane {

void CommandTable::add(std::string name, Handler handler) {
    m_handlers[std::move(name)] = std::move(handler);
}

std::optional<Answer> CommandTable::handle(std::string_view name, const Payload& payload) const {
    auto it = m_handlers.find(name);
    if (it == m_handlers.end())
        return std::nullopt;
    // The one place where an escaping exception becomes an answer: every handled call is answered.
    try {
        return it->second(payload);
    } catch (const std::exception& e) {
        return Answer{Answer::Kind::error,
                      json::quote("The command " + std::string(name) + " failed: " + e.what())};
    } catch (...) {
        return Answer{Answer::Kind::error, json::quote("The command " + std::string(name) + " failed.")};
    }
}

bool CommandTable::contains(std::string_view name) const {
    return m_handlers.find(name) != m_handlers.end();
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    for (const auto& [name, handler] : m_handlers)
        out.push_back(name);
    return out;
}

Answer CommandTable::refusal(std::string_view key, std::string_view command, std::string_view detail) {
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += detail;
    return {Answer::Kind::refused, json::quote(text)};
}

std::string not_found_text(std::string_view name) {
    // The name comes from outside (a URL path, a command line) and may be any bytes; the answer is
    // text, so invalid UTF-8 in it is shown repaired.
    return "command " + text::repair_utf8(name) + " not found";
}

} // namespace lumivane
