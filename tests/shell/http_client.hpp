#pragma once
// A small HTTP/1.1 client over a plain socket, so a test controls every byte it sends (the Host
// header included), with a timeout on every step.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace shell_test {

struct HttpResponse {
    int status = 0;
    std::map<std::string, std::string> headers; ///< names in lower case
    std::string body;
};

struct HttpRequest {
    std::string method = "GET";
    std::string target = "/";
    std::map<std::string, std::string> headers; ///< sent as given; "Host" is added unless present
    std::string body;
    bool send_host = true;
};

/// Sends one request to `address:port` and reads the whole answer. No value when the connection or
/// the answer failed; `error` then says why.
std::optional<HttpResponse> http(const std::string& address, unsigned port, const HttpRequest& request,
                                 std::string* error = nullptr);

/// Whether a TCP connection to `address:port` is accepted.
bool can_connect(const std::string& address, unsigned port);

/// Trades the one-time secret of a start's address at POST /session (on 127.0.0.1:`port`, naming
/// `host` in the Host header when given): the session cookie as "name=value", or nothing when refused.
std::optional<std::string> open_session(unsigned port, const std::string& secret,
                                        const std::string& host = "");

/// The headers a call of the page carries: the session cookie and the call header.
std::map<std::string, std::string> call_headers(const std::string& cookie);

} // namespace shell_test

namespace shell_test {

/// One client connection held open across requests, for tests about the life of connections.
class HttpConnection {
public:
    HttpConnection() = default;
    ~HttpConnection();
    HttpConnection(HttpConnection&& other) noexcept;
    HttpConnection& operator=(HttpConnection&&) = delete;

    /// Connects to `address:port`; false when the connection was refused or timed out.
    bool open(const std::string& address, unsigned port);
    /// Sends raw bytes; false when the peer no longer takes them.
    bool send(std::string_view bytes);
    /// Reads one answer (its head, then as many body bytes as Content-Length says, none for the answer
    /// to a HEAD); no value when the connection ended first or nothing came within the timeout.
    std::optional<HttpResponse> read_response(bool to_head = false);
    /// True when the peer has closed its side (a read gives end of file) within the timeout.
    bool peer_closed();
    void close();

private:
    int m_fd = -1;
    std::string m_pending;
};

} // namespace shell_test
