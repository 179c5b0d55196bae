/*
 * Builds HTTP/1.1 requests as text, sends them over IPv4 sockets and splits the answers into
 * status, headers and body. One path opens a connection per request and takes everything up to end
 * of file as the answer. The other keeps a connection open and uses Content-Length to find where
 * an answer stops, holding bytes that belong to the next one in m_pending. Both share the
 * connecting code, which sets the timeouts, and the same parser for the head.
 */
#include "http_client.hpp"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace shell_test {

namespace {

// Closes the descriptor on every way out of a function; an owner that wants to keep it must first
// put -1 in its place.
struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0)
            close(fd);
    }
};

bool connect_to(Socket& socket_holder, const std::string& address, unsigned port) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1)
        return false;
    socket_holder.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_holder.fd < 0)
        return false;
    // Ten seconds for each blocking call, not for the exchange as a whole. On Linux the send
    // timeout bounds connect too.
    timeval timeout{10, 0};
    setsockopt(socket_holder.fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(socket_holder.fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    return connect(socket_holder.fd, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0;
}

std::string lower(std::string text) {
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Needs a complete head, up to and including the blank line. Names are put in lower case, and when
// a header comes twice the later value wins.
std::optional<HttpResponse> parse(const std::string& raw) {
    auto head_end = raw.find("\r\n\r\n");
    if (head_end == std::string::npos || raw.compare(0, 9, "HTTP/1.1 ") != 0)
        return std::nullopt;
    HttpResponse response;
    // In "HTTP/1.1 200 OK" the prefix takes nine characters, so the code is the three from index
    // 9.
    response.status = std::stoi(raw.substr(9, 3));
    std::size_t line = raw.find("\r\n") + 2;
    while (line < head_end) {
        auto end = raw.find("\r\n", line);
        auto colon = raw.find(':', line);
        // The search for the colon runs on past this line, so one found beyond the line's end
        // belongs to a later line and is not used.
        if (colon != std::string::npos && colon < end) {
            auto value = raw.substr(colon + 1, end - colon - 1);
            // When the value is nothing but spaces the search gives npos, and erase then clears it
            // all.
            value.erase(0, value.find_first_not_of(' '));
            response.headers[lower(raw.substr(line, colon - line))] = value;
        }
        line = end + 2;
    }
    response.body = raw.substr(head_end + 4);
    return response;
}

} // namespace

std::optional<HttpResponse> http(const std::string& address, unsigned port, const HttpRequest& request,
                                 std::string* error) {
    Socket s;
    if (!connect_to(s, address, port)) {
        if (error != nullptr)
            *error = std::string("connect: ") + std::strerror(errno);
        return std::nullopt;
    }
    std::string text = request.method + " " + request.target + " HTTP/1.1\r\n";
    if (request.send_host && !request.headers.contains("Host"))
        text += "Host: " + address + ":" + std::to_string(port) + "\r\n";
    for (const auto& [name, value] : request.headers)
        text += name + ": " + value + "\r\n";
    // Asking the server to close matters: the loop below takes end of file as the end of the
    // answer and does not look at Content-Length.
    text += "Content-Length: " + std::to_string(request.body.size()) + "\r\nConnection: close\r\n\r\n";
    text += request.body;
    for (std::size_t sent = 0; sent < text.size();) {
        // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that would end the
        // test process. A call may take only part of the text, hence the loop.
        ssize_t n = send(s.fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            if (error != nullptr)
                *error = std::string("send: ") + std::strerror(errno);
            return std::nullopt;
        }
        sent += static_cast<std::size_t>(n);
    }
    std::string raw;
    char buffer[8192];
    for (;;) {
        ssize_t n = recv(s.fd, buffer, sizeof buffer, 0);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (error != nullptr)
                *error = std::string("recv: ") + std::strerror(errno);
            return std::nullopt;
        }
        raw.append(buffer, static_cast<std::size_t>(n));
    }
    auto response = parse(raw);
    if (!response && error != nullptr)
        *error = "not an HTTP answer: " + raw.substr(0, 200);
    return response;
}

bool can_connect(const std::string& address, unsigned port) {
    Socket s;
    return connect_to(s, address, port);
}

HttpConnection::~HttpConnection() {
    close();
}

HttpConnection::HttpConnection(HttpConnection&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_pending(std::move(other.m_pending)) {}

bool HttpConnection::open(const std::string& address, unsigned port) {
    close();
    Socket s;
    if (!connect_to(s, address, port))
        return false;
    // Takes the descriptor out of s, whose destructor would otherwise close it on return.
    m_fd = std::exchange(s.fd, -1);
    return true;
}

bool HttpConnection::send(std::string_view bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<HttpResponse> HttpConnection::read_response(bool to_head) {
    char buffer[8192];
    auto fill = [&] {
        ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        m_pending.append(buffer, static_cast<std::size_t>(n));
        return true;
    };
    while (m_pending.find("\r\n\r\n") == std::string::npos)
        if (!fill())
            return std::nullopt;
    auto head_end = m_pending.find("\r\n\r\n") + 4;
    auto head = parse(m_pending.substr(0, head_end));
    if (!head)
        return std::nullopt;
    std::size_t length = 0;
    // The answer to a HEAD may state a length although no body follows, so waiting for those bytes
    // would run into the timeout. Without the header the body counts as empty.
    if (auto found = head->headers.find("content-length"); found != head->headers.end() && !to_head)
        length = std::stoul(found->second);
    while (m_pending.size() < head_end + length)
        if (!fill())
            return std::nullopt;
    head->body = m_pending.substr(head_end, length);
    // With a head of 40 bytes and a length of 5, 45 bytes go; anything after them stays for the
    // next call.
    m_pending.erase(0, head_end + length);
    return head;
}

bool HttpConnection::peer_closed() {
    char byte;
    for (;;) {
        // Reads and drops one byte. If data was still waiting the result is false, so answers
        // should be read first; a timeout gives false as well.
        ssize_t n = recv(m_fd, &byte, 1, 0);
        if (n == 0)
            return true;
        if (n < 0 && errno == ECONNRESET)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
}

void HttpConnection::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_pending.clear();
}

std::optional<std::string> open_session(unsigned port, const std::string& secret, const std::string& host) {
    HttpRequest request{"POST", "/session", {{"X-LumiVane-Token", secret}}, ""};
    if (!host.empty())
        request.headers["Host"] = host;
    auto response = http("127.0.0.1", port, request);
    if (!response || response->status != 200)
        return std::nullopt;
    const std::string& cookie = response->headers["set-cookie"];
    // "name=value; Path=/" is cut to "name=value"; without a semicolon the whole text is kept.
    return cookie.substr(0, cookie.find(';'));
}

std::map<std::string, std::string> call_headers(const std::string& cookie) {
    return {{"Cookie", cookie}, {"X-LumiVane-Call", "1"}};
}

} // namespace shell_test
