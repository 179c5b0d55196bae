/*
 * Runs a single command from the terminal and turns its answer into output and an exit code. The
 * name is checked first, then the argument text is parsed and handed to the table as a JSON
 * payload. Values and a command's own errors go to `out` as JSON, while refusals and unknown names
 * go to `err` as plain text, so a script can parse stdout.
 */
#include "lib/cli.hpp"

#include <ostream>

namespace lumivane {

int invoke_command(const CommandTable& table, std::string_view name, std::string_view argument_json,
                   std::ostream& out, std::ostream& err) {
    // Checked before parsing, so an unknown command is reported as such even when its argument is
    // malformed.
    if (!table.contains(name)) {
        err << not_found_text(name) << '\n';
        return 2;
    }
    nlohmann::json argument = nlohmann::json::object();
    if (!argument_json.empty()) {
        // With exceptions off, bad syntax gives a discarded value. Only syntax is judged here:
        // `[1]` parses, and a handler registered with `add_with` then refuses it as not an object.
        argument = nlohmann::json::parse(argument_json, nullptr, /*allow_exceptions=*/false);
        if (argument.is_discarded()) {
            err << "invalid args for command `" << name << "`: the argument is not valid JSON\n";
            return 2;
        }
    }
    auto answer = table.handle(name, Payload{std::move(argument)});
    if (!answer) {
        err << not_found_text(name) << '\n';
        return 2;
    }
    switch (answer->kind) {
    case Answer::Kind::success:
        out << answer->json << '\n';
        return 0;
    case Answer::Kind::error:
        out << answer->json << '\n';
        return 1;
    case Answer::Kind::refused:
        // The refusal travels as a JSON string; on the terminal it reads better as plain text.
        err << nlohmann::json::parse(answer->json).get<std::string>() << '\n';
        return 2;
    }
    // The cases above cover all enumerators and return; this answers for a value outside them.
    return 2;
}

std::string_view usage_text() {
    return "LumiVane - Fix what hides in the background\n"
           "\n"
           "Usage:\n"
           "  lumivane                          open the window\n"
           "  lumivane --serve [--port N]       serve the app to a browser on 127.0.0.1 (default port 1420)\n"
           "  lumivane --automation             open the window for WebKit's WebDriver (end-to-end tests)\n"
           "  lumivane invoke COMMAND [JSON]    run one command and print its JSON result\n"
           "  lumivane --help                   show this text\n"
           "  lumivane --version                print the version\n"
           "\n"
           "invoke prints the result on stdout and exits 0; a command's own error text is printed\n"
           "as a JSON string with exit code 1; an unknown command or a refused argument is\n"
           "reported on stderr with exit code 2. JSON is an argument object, {} when left out,\n"
           "for example: lumivane invoke kill_process '{\"pid\":1234}'\n";
}

} // namespace lumivane
