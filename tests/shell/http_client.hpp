#pragma once
// A small HTTP/1.1 client over a plain socket, so a test controls every byte it sends (the Host
// header included), with a timeout on every step.
#include <map>
#include <optional>
#include <string>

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

} // namespace shell_test
