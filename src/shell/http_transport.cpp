// Browser mode: the embedded page and the command table over HTTP on 127.0.0.1, on the GLib main loop,
// so calls run one at a time on the main thread exactly as in the window.
//
// A call must carry the start's token in X-LumiVane-Token and a Host header naming this server;
// anything else is refused with 403 before any command is looked at. The Host check keeps a foreign
// web page from reaching the server through a rebound DNS name.
#include <csignal>
#include <cstdio>
#include <string>

#include <glib-unix.h>
#include <libsoup/soup.h>

#include "shell/assets.hpp"
#include "shell/call.hpp"
#include "shell/serve_token.hpp"
#include "shell/transports.hpp"

namespace lumivane::shell {

namespace {

constexpr std::string_view kInvokePrefix = "/invoke/";
constexpr const char* kTokenHeader = "X-LumiVane-Token";

struct Server {
    const Launch* launch = nullptr;
    std::string token;
    // Starts as the port asked for, perhaps 0, and becomes the bound one before the loop runs;
    // host_allowed compares against it.
    unsigned port = 0;
};

void respond(SoupServerMessage* msg, unsigned status, const char* type, std::string_view body) {
    soup_server_message_set_status(msg, status, nullptr);
    auto* headers = soup_server_message_get_response_headers(msg);
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
    // The body is copied, so callers may pass text that ends with their own scope.
    soup_server_message_set_response(msg, type, SOUP_MEMORY_COPY, body.data(), body.size());
}

void respond_text(SoupServerMessage* msg, unsigned status, std::string_view text) {
    respond(msg, status, "text/plain; charset=utf-8", text);
}

// Splits the Host at its last colon and wants both halves to match. With port 8123,
// "LocalHost:8123" passes, while "localhost" without a port, "localhost:81" and "example.com:8123"
// are refused.
bool host_allowed(const Server& server, SoupServerMessage* msg) {
    const char* host = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Host");
    if (host == nullptr) return false;
    std::string port = std::to_string(server.port);
    std::string_view value = host;
    auto colon = value.rfind(':');
    if (colon == std::string_view::npos || value.substr(colon + 1) != port) return false;
    std::string name(value.substr(0, colon));
    return name == "127.0.0.1" || g_ascii_strcasecmp(name.c_str(), "localhost") == 0;
}

bool token_matches(const Server& server, SoupServerMessage* msg) {
    const char* given = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), kTokenHeader);
    return given != nullptr && same_secret(given, server.token);
}

std::string command_name(std::string_view path) {
    std::string raw(path.substr(kInvokePrefix.size()));
    // Gives null for a malformed escape or an encoded NUL; the raw text is then used as the name.
    g_autofree char* name = g_uri_unescape_string(raw.c_str(), nullptr);
    return name != nullptr ? std::string(name) : raw;
}

void handle_invoke(const Server& server, SoupServerMessage* msg, std::string_view path) {
    // libsoup interns method names, so comparing the pointers is enough.
    if (soup_server_message_get_method(msg) != SOUP_METHOD_POST) {
        soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Allow", "POST");
        respond_text(msg, SOUP_STATUS_METHOD_NOT_ALLOWED, "only POST is allowed here\n");
        return;
    }
    if (!token_matches(server, msg)) {
        respond_text(msg, SOUP_STATUS_FORBIDDEN, "forbidden\n");
        return;
    }
    // Holds the bytes that data points into until the reply is made; an empty body has size 0 and
    // becomes an empty object.
    g_autoptr(GBytes) body = soup_message_body_flatten(soup_server_message_get_request_body(msg));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(body, &size));
    // Runs the command right here in the handler, so the loop gets to the next request or signal
    // only after it returns.
    Reply reply = answer_call(*server.launch, command_name(path), payload_from_text({data, size}));
    std::string text = reply.ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
    text += reply.json;
    text += '}';
    // A failed command is answered with 200 too; the ok field tells the two apart.
    respond(msg, SOUP_STATUS_OK, "application/json", text);
}

// Wants no token, since the page has to load before its script can send one; the Host was checked
// in handle_request.
void handle_asset(SoupServerMessage* msg, const char* path) {
    const char* method = soup_server_message_get_method(msg);
    if (method != SOUP_METHOD_GET && method != SOUP_METHOD_HEAD) {
        soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Allow", "GET, HEAD");
        respond_text(msg, SOUP_STATUS_METHOD_NOT_ALLOWED, "only GET and HEAD are allowed here\n");
        return;
    }
    const Asset* asset = find_asset(path);
    if (asset == nullptr) {
        respond_text(msg, SOUP_STATUS_NOT_FOUND, "not found\n");
        return;
    }
    auto bytes = decompress(*asset);
    if (!bytes) {
        respond_text(msg, SOUP_STATUS_INTERNAL_SERVER_ERROR, "the embedded file is damaged\n");
        return;
    }
    respond(msg, SOUP_STATUS_OK, content_type_header(*asset).c_str(), *bytes);
}

// Entry point for every path. The Host test comes first, so it covers the embedded files as well
// as the calls.
void handle_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
    const auto& server = *static_cast<const Server*>(data);
    if (!host_allowed(server, msg)) {
        respond_text(msg, SOUP_STATUS_FORBIDDEN, "forbidden\n");
        return;
    }
    std::string_view request_path = path;
    if (request_path.starts_with(kInvokePrefix))
        handle_invoke(server, msg, request_path);
    else
        handle_asset(msg, path);
}

gboolean quit_loop(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    // Keeps the source installed, so that the g_source_remove calls after the loop still find it.
    return G_SOURCE_CONTINUE;
}

} // namespace

bool run_browser_mode(const Launch& launch, std::string& failure) {
    auto token = serve_token();
    if (!token) {
        failure = token.error();
        return false;
    }
    // Lives on this stack frame while the handler holds a plain pointer to it; requests are
    // handled only while the loop below runs.
    Server server{&launch, std::move(*token), launch.port};

    g_autoptr(SoupServer) soup = soup_server_new("server-header", "lumivane", nullptr);
    g_autoptr(GError) error = nullptr;
    if (!soup_server_listen_local(soup, launch.port, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
        failure = "cannot listen on 127.0.0.1:" + std::to_string(launch.port) + ": " + error->message;
        return false;
    }
    GSList* uris = soup_server_get_uris(soup);
    // With launch.port 0 the system picks the port, so the real one is read back from the
    // listening address.
    server.port = uris != nullptr ? static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data))) : 0;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    soup_server_add_handler(soup, nullptr, handle_request, &server, nullptr);

    // Ready for a stop request before anyone can know the address.
    g_autoptr(GMainLoop) loop = g_main_loop_new(nullptr, FALSE);
    guint on_interrupt = g_unix_signal_add(SIGINT, quit_loop, loop);
    guint on_terminate = g_unix_signal_add(SIGTERM, quit_loop, loop);
    // The token sits in the fragment, which browsers do not send to the server.
    std::printf("LumiVane is serving at http://127.0.0.1:%u/#token=%s\n", server.port, server.token.c_str());
    // Output to a pipe is buffered in blocks; without the flush a reader could wait for the
    // address until the server ends.
    std::fflush(stdout);

    g_main_loop_run(loop);
    // Both sources hold a plain pointer to loop, so they go before it is released on return.
    g_source_remove(on_interrupt);
    g_source_remove(on_terminate);
    soup_server_disconnect(soup);
    return true;
}

} // namespace lumivane::shell
