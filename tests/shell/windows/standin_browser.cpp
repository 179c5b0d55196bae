// A stand-in for msedge.exe in the app-window tests under Wine (never shipped). Started as the app
// window (`--app=URL ...`) or as the default browser (`URL`), it writes what it was given and what the
// page's address let it do into LUMIVANE_STANDIN_BROWSER_DIR:
//   <role>-<pid>.args    its own path, then one argument a line
//   <role>-<pid>.result  the page's status, the secret's trade (status, cookie), a call's answer, and
//                        the status of a second trade of the same secret
//   app-<pid>.beat       (the app window only) a counter it rewrites while it runs
// Then, as the app window, it stays until the file `close` appears in that folder (at most two
// minutes), or leaves at once when LUMIVANE_STANDIN_BROWSER_MODE is "handoff".
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string narrow(const std::wstring& wide) {
    int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0,
                                   nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), text.data(), size, nullptr,
                        nullptr);
    return text;
}

std::wstring widen(const std::string& text) {
    int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string variable(const wchar_t* name) {
    wchar_t buffer[4096];
    DWORD length = GetEnvironmentVariableW(name, buffer, 4096);
    return length == 0 || length >= 4096 ? std::string() : narrow(std::wstring(buffer, length));
}

void write_file(const std::string& path, const std::string& text) {
    HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

struct Answer {
    int status = 0;
    std::string cookie; // name=value of Set-Cookie
    std::string body;
};

Answer request(const std::string& host, unsigned port, const std::string& head) {
    Answer answer;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return answer;
    DWORD timeout = 10000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closesocket(s);
        return answer;
    }
    std::string text = head;
    text.insert(text.find("\r\n") + 2,
                "Host: " + host + ":" + std::to_string(port) + "\r\nConnection: close\r\n");
    send(s, text.data(), static_cast<int>(text.size()), 0);
    std::string reply;
    char buffer[4096];
    for (int got; (got = recv(s, buffer, sizeof buffer, 0)) > 0;)
        reply.append(buffer, static_cast<std::size_t>(got));
    closesocket(s);
    if (reply.size() > 12)
        answer.status = std::atoi(reply.substr(9, 3).c_str());
    auto end = reply.find("\r\n\r\n");
    std::string headers = reply.substr(0, end);
    answer.body = end == std::string::npos ? std::string() : reply.substr(end + 4);
    auto at = headers.find("\r\nSet-Cookie: ");
    if (at != std::string::npos) {
        std::string value = headers.substr(at + 14, headers.find("\r\n", at + 2) - at - 14);
        answer.cookie = value.substr(0, value.find(';'));
    }
    return answer;
}

// Visits the address as the page does: the page, the trade of its one-time secret, one call, and the
// same secret once more.
std::string visit(const std::string& url) {
    std::string out;
    const std::string scheme = "http://";
    if (!url.starts_with(scheme))
        return "not an http address\n";
    auto slash = url.find('/', scheme.size());
    std::string authority = url.substr(scheme.size(), slash - scheme.size());
    auto colon = authority.rfind(':');
    std::string host = authority.substr(0, colon);
    unsigned port = static_cast<unsigned>(std::atoi(authority.substr(colon + 1).c_str()));
    auto token_at = url.find("#token=");
    std::string token = token_at == std::string::npos ? std::string() : url.substr(token_at + 7);
    out += "host " + host + "\n";
    out += "page " + std::to_string(request(host, port, "GET / HTTP/1.1\r\n\r\n").status) + "\n";
    Answer trade = request(
        host, port, "POST /session HTTP/1.1\r\nX-LumiVane-Token: " + token + "\r\nContent-Length: 0\r\n\r\n");
    out += "session " + std::to_string(trade.status) + " " + trade.cookie + "\n";
    Answer call = request(host, port,
                          "POST /invoke/get_lumivane_status HTTP/1.1\r\nCookie: " + trade.cookie +
                              "\r\nX-LumiVane-Call: 1\r\nContent-Length: 2\r\n\r\n{}");
    out += "call " + std::to_string(call.status) + " " + call.body.substr(0, 11) + "\n";
    Answer again = request(
        host, port, "POST /session HTTP/1.1\r\nX-LumiVane-Token: " + token + "\r\nContent-Length: 0\r\n\r\n");
    out += "again " + std::to_string(again.status) + "\n";
    return out;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    std::string dir = variable(L"LUMIVANE_STANDIN_BROWSER_DIR");
    if (dir.empty())
        return 2;
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(narrow(argv[i]));
    bool app = !arguments.empty() && arguments.front().starts_with("--app=");
    std::string stem = dir + "\\" + (app ? "app-" : "default-") + std::to_string(GetCurrentProcessId());

    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::string args = narrow(self) + "\n";
    for (const auto& argument : arguments)
        args += argument + "\n";
    write_file(stem + ".args", args);
    if (app && variable(L"LUMIVANE_STANDIN_BROWSER_MODE") == "handoff")
        return 0;
    std::string url =
        app ? arguments.front().substr(6) : (arguments.empty() ? std::string() : arguments.front());
    std::string result = visit(url);
    write_file(stem + ".result", result);
    if (!app)
        return 0;
    std::wstring close = widen(dir + "\\close");
    for (int beat = 0; beat < 1200; ++beat) {
        write_file(stem + ".beat", std::to_string(beat) + "\n");
        if (GetFileAttributesW(close.c_str()) != INVALID_FILE_ATTRIBUTES)
            return 0;
        Sleep(100);
    }
    return 0;
}
