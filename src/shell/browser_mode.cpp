// Browser mode on Boost.Beast over Asio. The io_context runs on the caller's thread and every
// connection is a small state machine on that loop; the calls run one at a time, in the order they
// came, on a thread of their own (CallWorker), as they do in the window, so pages and refusals are
// answered while a command runs.
//
// A request is judged on its headers alone. The Host header must name this server (a foreign page
// reaching us through a rebound DNS name fails here), the method must fit the path, a call must carry
// a session cookie and the call header (shell/session_cookie.hpp), and a declared body must fit the cap.
// Whatever fails is answered (403, 405, 413) and the connection closed without reading a byte of the body, so
// a large upload from any page costs nothing.
//
// The server must outlive its clients: every connection ends with its socket closed when the peer
// goes, when its request's headers do not come within a few seconds, or on any error. Open connections
// are capped well below the descriptor limit: at the cap, the connection that has waited longest for a
// request is dropped for the new one, so idle sockets cannot starve a call. An accept that fails for
// want of descriptors is retried after a pause instead of ending the accept loop.
#include "shell/browser_mode.hpp"

#include <utility> // before Asio: Boost 1.74's awaitable.hpp uses std::exchange without including it

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "platform/environment.hpp"
#include "shell/assets.hpp"
#include "shell/call.hpp"
#include "shell/call_worker.hpp"
#include "shell/serve_token.hpp"
#include "shell/session_cookie.hpp"

namespace lumivane::shell {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// A connection whose request headers are not complete within this time is closed; it also bounds how
// long a keep-alive connection may stay idle. LUMIVANE_HEADER_TIMEOUT_MS changes it (for tests).
constexpr auto kHeaderTimeout = std::chrono::seconds(5);
// The time a request's body and an answer may take on the wire.
constexpr auto kTransferTimeout = std::chrono::seconds(30);
// The most connections open at once, a quarter of the descriptor limit at most: the rest stays for
// the commands (tool pipes, folders being walked).
constexpr std::size_t kMaxConnections = 256;
// How long to wait before accepting again after the process ran out of descriptors.
constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(50);

class ConnectionList;

struct Settings {
    Sessions* sessions = nullptr;
    std::string host; // the one name allowed; empty: 127.0.0.1 or localhost
    unsigned port = 0;
    std::chrono::milliseconds header_timeout{kHeaderTimeout};
    asio::io_context* io = nullptr;
    CallWorker* worker = nullptr;
    ConnectionList* connections = nullptr;
};

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

bool host_allowed(const Settings& settings, std::string_view host) {
    auto colon = host.rfind(':');
    if (colon == std::string_view::npos || host.substr(colon + 1) != std::to_string(settings.port))
        return false;
    auto name = host.substr(0, colon);
    if (!settings.host.empty())
        return equal_ignoring_case(name, settings.host);
    return name == "127.0.0.1" || equal_ignoring_case(name, "localhost");
}

// The path of a request target without its query.
std::string_view target_path(std::string_view target) {
    return target.substr(0, target.find('?'));
}

Response make_response(unsigned version, http::status status, std::string_view type, std::string body) {
    Response response{status, version};
    response.set(http::field::server, "lumivane");
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    response.set(http::field::content_type, beast::string_view(type.data(), type.size()));
    response.body() = std::move(body);
    response.prepare_payload();
    return response;
}

Response text_response(unsigned version, http::status status, std::string_view text) {
    return make_response(version, status, "text/plain; charset=utf-8", std::string(text));
}

// The answer to a request from its headers alone (a refusal, or the trade of a one-time secret for a
// session), or nothing when it may go ahead.
std::optional<Response> refusal(const Settings& settings, const http::request_header<>& header) {
    unsigned version = header.version();
    auto host = header.find(http::field::host);
    if (host == header.end()) {
        // HTTP/1.1 requires the header; without one an older request cannot name us either.
        if (version >= 11)
            return text_response(version, http::status::bad_request, "no Host header\n");
        return text_response(version, http::status::forbidden, "forbidden\n");
    }
    if (!host_allowed(settings, std::string_view(host->value().data(), host->value().size())))
        return text_response(version, http::status::forbidden, "forbidden\n");

    std::string_view path = target_path({header.target().data(), header.target().size()});
    auto method = header.method();
    if (path.starts_with(kInvokePrefix)) {
        if (method != http::verb::post) {
            auto response =
                text_response(version, http::status::method_not_allowed, "only POST is allowed here\n");
            response.set(http::field::allow, "POST");
            return response;
        }
        bool admitted = header.find(kCallHeader) != header.end();
        bool has_cookie = false;
        for (auto [it, end] = header.equal_range(http::field::cookie); admitted && it != end; ++it)
            has_cookie = has_cookie || settings.sessions->admits({it->value().data(), it->value().size()});
        if (!admitted || !has_cookie)
            return text_response(version, http::status::forbidden, "forbidden\n");
        return std::nullopt;
    }
    if (path == kSessionPath) {
        if (method != http::verb::post) {
            auto response =
                text_response(version, http::status::method_not_allowed, "only POST is allowed here\n");
            response.set(http::field::allow, "POST");
            return response;
        }
        // Answered from the headers alone: the one-time secret is traded for a cookie, or refused.
        auto link = header.find(kLinkSecretHeader);
        auto cookie = settings.sessions->redeem(
            link == header.end() ? std::string_view{}
                                 : std::string_view(link->value().data(), link->value().size()));
        if (!cookie)
            return text_response(version, http::status::forbidden, "forbidden: " + cookie.error() + "\n");
        auto response = text_response(version, http::status::ok, "session opened\n");
        response.set(http::field::set_cookie, *cookie);
        return response;
    }
    if (method != http::verb::get && method != http::verb::head) {
        auto response =
            text_response(version, http::status::method_not_allowed, "only GET and HEAD are allowed here\n");
        response.set(http::field::allow, "GET, HEAD");
        return response;
    }
    return std::nullopt;
}

Response answer_invoke(unsigned version, const Reply& reply) {
    return make_response(version, http::status::ok, "application/json", answer_text(reply));
}

Response answer_asset(const Request& request, std::string_view path) {
    unsigned version = request.version();
    const Asset* asset = find_asset(path);
    if (asset == nullptr)
        return text_response(version, http::status::not_found, "not found\n");
    auto bytes = decompress(*asset);
    if (!bytes)
        return text_response(version, http::status::internal_server_error, "the embedded file is damaged\n");
    return make_response(version, http::status::ok, content_type_header(*asset), std::move(*bytes));
}

// The open connections, for the cap. Those waiting for a request's headers (fresh, idle between
// requests, or sending their headers slowly) are listed oldest first: they are the ones dropped when
// a new connection needs the room. One whose request was read stays until it has its answer.
class Connection;
class ConnectionList {
public:
    explicit ConnectionList(std::size_t cap) : m_cap(cap) {}

    /// Makes room for one more connection; false when every open one is busy with a request.
    bool make_room();
    void opened() { ++m_open; }
    void closed(Connection& connection);
    void waiting(Connection& connection);
    void busy(Connection& connection);

private:
    std::size_t m_cap;
    std::size_t m_open = 0;
    std::list<Connection*> m_waiting;
};

// One client connection: requests are read and answered one after another until either side ends it.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, const Settings& settings)
        : m_stream(std::move(socket)), m_settings(settings) {
        m_settings.connections->opened();
    }
    ~Connection() { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void start() { read_header(); }

    void close() {
        if (m_closed)
            return;
        m_closed = true;
        m_settings.connections->closed(*this);
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        m_stream.close();
    }

private:
    friend class ConnectionList;

    void read_header() {
        m_head = false;
        m_parser.emplace();
        m_parser->header_limit(static_cast<std::uint32_t>(kMaxRequestHeader));
        // The parser would refuse a long declared body before the headers are judged; the cap is
        // applied once they have passed.
        m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        m_settings.connections->waiting(*this);
        // One deadline for all of the headers, however slowly their bytes come.
        m_stream.expires_after(m_settings.header_timeout);
        http::async_read_header(
            m_stream, m_buffer, *m_parser,
            [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_header(error); });
    }

    void on_header(beast::error_code error) {
        if (m_closed)
            return;
        m_settings.connections->busy(*this);
        if (error == http::error::header_limit)
            return send_and_close(text_response(11, http::status::request_header_fields_too_large,
                                                "the headers are too large\n"));
        if (error == http::error::end_of_stream || error == asio::error::connection_reset ||
            error == beast::error::timeout || error == asio::error::operation_aborted)
            return close();
        if (error)
            return send_and_close(text_response(11, http::status::bad_request, "not a valid request\n"));

        const auto& header = m_parser->get();
        m_head = header.method() == http::verb::head;
        if (auto refused = refusal(m_settings, header)) {
            // A body that was not read would be taken for the next request: close after the answer.
            if (m_parser->is_done())
                return send(std::move(*refused), header.keep_alive());
            return send_and_close(std::move(*refused));
        }
        auto declared = m_parser->content_length();
        if (declared && *declared > kMaxRequestBody)
            return send_and_close(too_large(header.version()));

        if (m_parser->is_done())
            return on_request();
        m_parser->body_limit(kMaxRequestBody);
        m_stream.expires_after(kTransferTimeout);
        auto expect = header.find(http::field::expect);
        if (expect != header.end() &&
            equal_ignoring_case({expect->value().data(), expect->value().size()}, "100-continue")) {
            // The client waits for this before it sends the body.
            auto go_on = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
            http::async_write(m_stream, *go_on,
                              [self = shared_from_this(), go_on](beast::error_code write_error, std::size_t) {
                                  if (write_error)
                                      return self->close();
                                  self->read_body();
                              });
            return;
        }
        read_body();
    }

    void read_body() {
        http::async_read(m_stream, m_buffer, *m_parser,
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             if (error == http::error::body_limit)
                                 return self->send_and_close(too_large(self->m_parser->get().version()));
                             if (error)
                                 return self->close();
                             self->on_request();
                         });
    }

    void on_request() {
        const Request& request = m_parser->get();
        std::string_view path = target_path({request.target().data(), request.target().size()});
        if (!path.starts_with(kInvokePrefix))
            return send(answer_asset(request, path), request.keep_alive());
        // The call waits its turn on the worker; its answer comes back to this loop. Nothing is read
        // from the connection meanwhile, and the parser keeps the request.
        m_settings.worker->submit(command_name(path), payload_from_text(request.body()),
                                  [self = shared_from_this(), io = m_settings.io](Reply reply) mutable {
                                      asio::post(*io, [self = std::move(self), reply = std::move(reply)] {
                                          self->on_reply(reply);
                                      });
                                  });
    }

    void on_reply(const Reply& reply) {
        if (m_closed)
            return;
        const Request& request = m_parser->get();
        send(answer_invoke(request.version(), reply), request.keep_alive());
    }

    static Response too_large(unsigned version) {
        return text_response(version, http::status::payload_too_large,
                             "the request body is larger than " + std::to_string(kMaxRequestBody) +
                                 " bytes\n");
    }

    void send_and_close(Response response) { send(std::move(response), false); }

    void send(Response response, bool keep_alive) {
        response.keep_alive(keep_alive);
        if (m_head) {
            // The headers of the GET answer, its length included, without the body.
            auto length = response.body().size();
            response.body().clear();
            response.content_length(length);
        }
        m_response = std::move(response);
        m_stream.expires_after(kTransferTimeout);
        http::async_write(m_stream, m_response,
                          [self = shared_from_this()](beast::error_code error, std::size_t) {
                              if (error || !self->m_response.keep_alive())
                                  return self->close();
                              self->read_header();
                          });
    }

    beast::tcp_stream m_stream;
    const Settings& m_settings;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    Response m_response;
    bool m_head = false; // the request being answered is a HEAD
    bool m_closed = false;
    // Where the connection stands in the list of those waiting for a request, when it is there.
    std::optional<std::list<Connection*>::iterator> m_waiting_at;
};

bool ConnectionList::make_room() {
    while (m_open >= m_cap) {
        if (m_waiting.empty())
            return false;
        // Closing takes it off the list.
        m_waiting.front()->close();
    }
    return true;
}

void ConnectionList::closed(Connection& connection) {
    busy(connection);
    --m_open;
}

void ConnectionList::waiting(Connection& connection) {
    busy(connection);
    connection.m_waiting_at = m_waiting.insert(m_waiting.end(), &connection);
}

void ConnectionList::busy(Connection& connection) {
    if (connection.m_waiting_at) {
        m_waiting.erase(*connection.m_waiting_at);
        connection.m_waiting_at.reset();
    }
}

class Listener {
public:
    Listener(asio::io_context& io, tcp::acceptor& acceptor, const Settings& settings)
        : m_acceptor(acceptor), m_retry(io), m_settings(settings) {}

    void accept() {
        m_acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
            if (error == asio::error::operation_aborted)
                return;
            if (error) {
                // Out of descriptors (or another passing failure): the client stays queued in the
                // kernel; try again once some connection may have ended.
                m_retry.expires_after(kAcceptRetryDelay);
                m_retry.async_wait([this](beast::error_code wait_error) {
                    if (!wait_error)
                        accept();
                });
                return;
            }
            if (m_settings.connections->make_room()) {
                std::make_shared<Connection>(std::move(socket), m_settings)->start();
            } else {
                // Every open connection has a request under way: this one is turned away.
                beast::error_code ignored;
                socket.close(ignored);
            }
            accept();
        });
    }

private:
    tcp::acceptor& m_acceptor;
    asio::steady_timer m_retry;
    const Settings& m_settings;
};

// The cap on open connections: a quarter of the descriptor limit, at most kMaxConnections.
std::size_t connection_cap() {
#ifndef _WIN32
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur / 4), 8, kMaxConnections);
#endif
    return kMaxConnections;
}

// Why the port could not be taken, or nothing; `taken` tells "in use" from other failures.
std::optional<std::string> listen(tcp::acceptor& acceptor, unsigned port, bool& taken) {
    beast::error_code error;
    taken = false;
    if (acceptor.is_open())
        acceptor.close(error);
    tcp::endpoint endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port));
    acceptor.open(endpoint.protocol(), error);
#ifdef _WIN32
    // Windows lets a second socket bind a port in use unless the first claims it exclusively.
    if (!error)
        acceptor.set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>(true),
                            error);
#else
    // A restart on the same port must not wait for the last run's connections to leave TIME_WAIT.
    if (!error)
        acceptor.set_option(tcp::acceptor::reuse_address(true), error);
#endif
    if (!error)
        acceptor.bind(endpoint, error);
    if (!error)
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        taken = error == asio::error::address_in_use || error == asio::error::access_denied;
        return "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + error.message();
    }
    return std::nullopt;
}

// The remembered port, or when something else holds it, another one (each tried once).
std::optional<std::string> listen_at(tcp::acceptor& acceptor, const ServeAt& at) {
    constexpr int kTries = 16;
    unsigned port = at.port;
    bool taken = false;
    auto problem = listen(acceptor, port, taken);
    for (int i = 0; problem && taken && at.other_port && i < kTries; ++i) {
        auto other = at.other_port();
        if (!other)
            return other.error();
        port = *other;
        problem = listen(acceptor, port, taken);
    }
    return problem;
}

class Control : public ServerControl {
public:
    Control(asio::io_context& io, std::shared_ptr<Sessions> sessions, std::string base)
        : m_io(&io), m_sessions(std::move(sessions)), m_base(std::move(base)) {}
    void stop() override {
        std::lock_guard lock(m_mutex);
        if (m_io != nullptr)
            m_io->stop();
    }
    bool contacted() const override { return m_sessions->contacted(); }
    std::expected<std::string, std::string> new_address() override {
        auto link = m_sessions->new_link();
        if (!link)
            return link;
        return m_base + *link;
    }
    // The server has ended; the io_context is about to go.
    void detach() {
        std::lock_guard lock(m_mutex);
        m_io = nullptr;
    }

private:
    std::mutex m_mutex;
    asio::io_context* m_io;
    std::shared_ptr<Sessions> m_sessions;
    std::string m_base;
};

} // namespace

bool run_browser_mode(const Launch& launch, std::string& failure, const ReadyFn& on_ready,
                      const ServeAt* at) {
    auto token = serve_token();
    if (!token) {
        failure = token.error();
        return false;
    }
    // Destroyed in reverse order: the worker first (a call under way finishes, the waiting ones go with
    // their connections), then the loop with the connections it still holds, then what they refer to.
    std::shared_ptr<Sessions> sessions;
    ConnectionList connections(connection_cap());
    Settings settings;
    settings.header_timeout = platform::env::milliseconds("LUMIVANE_HEADER_TIMEOUT_MS", kHeaderTimeout);
    settings.connections = &connections;
    asio::io_context io(1);
    settings.io = &io;
    tcp::acceptor acceptor(io);
    bool taken = false;
    if (auto problem = at ? listen_at(acceptor, *at) : listen(acceptor, launch.port, taken)) {
        failure = *problem;
        return false;
    }
    unsigned port = acceptor.local_endpoint().port();
    if (at && at->bound)
        at->bound(port);
    std::string first_link = *token;
    sessions = std::make_shared<Sessions>(std::move(*token), port);
    settings.sessions = sessions.get();
    settings.host = at ? at->host : std::string();
    settings.port = port;
    CallWorker worker(launch);
    settings.worker = &worker;

    // Ready for a stop request before anyone can know the address.
    asio::signal_set stop(io, SIGINT, SIGTERM);
    stop.async_wait([&io](beast::error_code, int) { io.stop(); });
    Listener listener(io, acceptor, settings);
    listener.accept();

    std::string base =
        "http://" + (at ? at->host : std::string("127.0.0.1")) + ":" + std::to_string(port) + "/#token=";
    auto control = std::make_shared<Control>(io, sessions, base);
    std::string url = base + first_link;
    std::printf("LumiVane is serving at %s\n", url.c_str());
    std::fflush(stdout);
    if (on_ready)
        on_ready(url, control);
    io.run();
    control->detach();
    return true;
}

} // namespace lumivane::shell
