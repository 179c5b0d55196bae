#include "platform/process_details.hpp"

#include <windows.h>

#include <shellapi.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/native_handle.hpp"
#include "platform/os_error.hpp"
#include "platform/paths.hpp"
#include "platform/windows/process_listing.hpp"

namespace lumivane::platform {
namespace {

constexpr NTSTATUS kLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);
constexpr NTSTATUS kBufferOverflow = static_cast<NTSTATUS>(0x80000005L);
constexpr NTSTATUS kBufferTooSmall = static_cast<NTSTATUS>(0xC0000023L);
constexpr ULONG kProcessCommandLine = 60; // ProcessCommandLineInformation, Windows 8.1 and later

const ListedProcess* find(const std::vector<ListedProcess>& list, std::uint32_t pid) {
    auto it = std::ranges::find_if(list, [pid](const ListedProcess& p) { return p.pid == pid; });
    return it == list.end() ? nullptr : &*it;
}

// Text from the system as valid UTF-8: an unpaired surrogate becomes U+FFFD.
std::string utf8(std::wstring text) {
    return path_to_utf8(std::filesystem::path(std::move(text)));
}

std::uint64_t ticks(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME filetime(std::uint64_t value) {
    return {static_cast<DWORD>(value & 0xFFFFFFFFu), static_cast<DWORD>(value >> 32)};
}

LocalTime local_time(std::uint64_t creation) {
    constexpr std::uint64_t kUnixEpoch = 116444736000000000ULL; // 1970-01-01 in 100-ns units since 1601
    constexpr std::int64_t kPerSecond = 10'000'000;
    LocalTime result{
        (static_cast<std::int64_t>(creation) - static_cast<std::int64_t>(kUnixEpoch)) / kPerSecond, 0};
    // The offset of the local clock at that moment, by the rules of this system's time zone.
    const FILETIME utc = filetime(creation);
    SYSTEMTIME utc_parts{}, local_parts{};
    FILETIME local{};
    if (::FileTimeToSystemTime(&utc, &utc_parts) &&
        ::SystemTimeToTzSpecificLocalTime(nullptr, &utc_parts, &local_parts) &&
        ::SystemTimeToFileTime(&local_parts, &local)) {
        auto difference = static_cast<std::int64_t>(ticks(local)) - static_cast<std::int64_t>(creation);
        // The conversion drops the sub-millisecond part; the offset is whole minutes.
        constexpr std::int64_t kPerMinute = 60 * kPerSecond;
        auto minutes = (difference + (difference >= 0 ? kPerMinute / 2 : -kPerMinute / 2)) / kPerMinute;
        result.utc_offset_seconds = static_cast<std::int32_t>(minutes * 60);
    }
    return result;
}

bool still_running(HANDLE process) {
    DWORD code = 0;
    return ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
}

using QueryProcess = NTSTATUS(NTAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);

QueryProcess query_process() {
    static const auto query = reinterpret_cast<QueryProcess>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    return query;
}

// The command line through the system's own query for it (Windows 8.1 and later): the limited query
// right suffices, which every process of the same user grants.
std::optional<std::wstring> command_line_by_query(HANDLE process) {
    auto query = query_process();
    if (query == nullptr)
        return std::nullopt;
    std::vector<unsigned char> buffer(4096);
    for (int attempt = 0; attempt < 4; ++attempt) {
        ULONG needed = 0;
        NTSTATUS status =
            query(process, kProcessCommandLine, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == kLengthMismatch || status == kBufferOverflow || status == kBufferTooSmall) {
            buffer.resize(std::max<std::size_t>(needed, buffer.size() * 2));
            continue;
        }
        if (status < 0)
            return std::nullopt;
        const auto* text = reinterpret_cast<const UNICODE_STRING*>(buffer.data());
        if (text->Buffer == nullptr)
            return std::wstring();
        return std::wstring(text->Buffer, text->Length / sizeof(wchar_t));
    }
    return std::nullopt;
}

template <class T> bool read_memory(HANDLE process, const void* address, T& out) {
    SIZE_T read = 0;
    return ::ReadProcessMemory(process, address, &out, sizeof out, &read) && read == sizeof out;
}

// The command line as the process keeps it in its own memory (its environment block's process
// parameters), where the query above is missing. Needs the rights to read that memory.
std::optional<std::wstring> command_line_from_memory(std::uint32_t pid, DWORD& error) {
    auto query = query_process();
    UniqueHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
    if (!process || query == nullptr) {
        error = ::GetLastError();
        return std::nullopt;
    }
    PROCESS_BASIC_INFORMATION basic{};
    ULONG length = 0;
    NTSTATUS status = query(process.get(), 0 /* ProcessBasicInformation */, &basic, sizeof basic, &length);
    if (status < 0 || basic.PebBaseAddress == nullptr) {
        error = status < 0 ? ::RtlNtStatusToDosError(status) : ERROR_PARTIAL_COPY;
        return std::nullopt;
    }
    const auto* peb = reinterpret_cast<const unsigned char*>(basic.PebBaseAddress);
    void* parameters = nullptr;
    UNICODE_STRING text{};
    if (!read_memory(process.get(), peb + offsetof(PEB, ProcessParameters), parameters) ||
        parameters == nullptr ||
        !read_memory(process.get(),
                     static_cast<const unsigned char*>(parameters) +
                         offsetof(RTL_USER_PROCESS_PARAMETERS, CommandLine),
                     text)) {
        error = ::GetLastError();
        return std::nullopt;
    }
    std::wstring line(text.Length / sizeof(wchar_t), L'\0');
    SIZE_T read = 0;
    if (!line.empty() && (!::ReadProcessMemory(process.get(), text.Buffer, line.data(), text.Length, &read) ||
                          read != text.Length)) {
        error = ::GetLastError();
        return std::nullopt;
    }
    return line;
}

// A command line split into arguments by the rules every Windows program's start-up code follows.
std::vector<std::string> split_arguments(const std::wstring& line) {
    std::vector<std::string> arguments;
    // An empty line would give this program's own name.
    if (line.find_first_not_of(L" \t") == std::wstring::npos)
        return arguments;
    int count = 0;
    LPWSTR* split = ::CommandLineToArgvW(line.c_str(), &count);
    if (split == nullptr)
        return {utf8(line)};
    for (int i = 0; i < count; ++i)
        arguments.push_back(utf8(split[i]));
    ::LocalFree(split);
    return arguments;
}

std::optional<std::string> token_user(HANDLE process, DWORD& error) {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &raw)) {
        error = ::GetLastError();
        return std::nullopt;
    }
    UniqueHandle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(std::max<DWORD>(size, sizeof(TOKEN_USER)));
    if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()),
                               &size)) {
        error = ::GetLastError();
        return std::nullopt;
    }
    PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
    std::wstring name(256, L'\0'), domain(256, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto name_size = static_cast<DWORD>(name.size()), domain_size = static_cast<DWORD>(domain.size());
        SID_NAME_USE use{};
        if (::LookupAccountSidW(nullptr, sid, name.data(), &name_size, domain.data(), &domain_size, &use)) {
            name.resize(name_size);
            domain.resize(domain_size);
            return utf8(domain.empty() ? name : domain + L"\\" + name);
        }
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            break;
        name.resize(name_size);
        domain.resize(domain_size);
    }
    error = ::GetLastError();
    return std::nullopt;
}

std::string denial_reason(DWORD error) {
    if (error == ERROR_ACCESS_DENIED)
        return "access denied (another user's or a protected process)";
    return "could not be read: " +
           os_error_text(std::error_code(static_cast<int>(error), std::system_category()));
}

} // namespace

std::optional<ProcessFacts> read_process_facts(std::uint32_t pid, std::optional<std::uint64_t> start_time) {
    // The handle comes first: while it is open the pid cannot pass to another process, so the listing
    // that follows either shows this very process or shows that it has ended.
    UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    // Without it (another user's or a protected process; the idle process, which is no process at
    // all), the listing alone tells what it can, and the rest is named as unreadable.
    const DWORD open_error = process ? ERROR_SUCCESS : ::GetLastError();

    const auto list = list_processes();
    const ListedProcess* listed = find(list, pid);
    if (listed == nullptr || (start_time && listed->create_time != *start_time))
        return std::nullopt;
    if (process) {
        FILETIME created{}, exited{}, kernel{}, user{};
        if (!::GetProcessTimes(process.get(), &created, &exited, &kernel, &user) ||
            ticks(created) != listed->create_time || !still_running(process.get()))
            return std::nullopt;
    }

    ProcessFacts facts;
    facts.pid = pid;
    facts.start_time = listed->create_time;
    facts.started = local_time(listed->create_time);
    facts.threads = listed->threads;
    // A parent id names the parent only while the process holding it started no later than this
    // one: the id of a parent that ended may have passed to a newer, unrelated process.
    if (const ListedProcess* parent = find(list, listed->parent_pid);
        parent != nullptr && parent->pid != pid && parent->create_time <= listed->create_time) {
        facts.parent_pid = parent->pid;
        facts.parent_name = utf8(parent->name);
    }

    if (!process) {
        const auto reason = denial_reason(open_error);
        for (const char* field : {"path", "command line", "user"})
            facts.unreadable.push_back({field, reason});
        return facts;
    }

    std::wstring image(32768, L'\0');
    auto image_size = static_cast<DWORD>(image.size());
    if (::QueryFullProcessImageNameW(process.get(), 0, image.data(), &image_size)) {
        image.resize(image_size);
        facts.path = utf8(image);
    } else {
        facts.unreadable.push_back({"path", denial_reason(::GetLastError())});
    }

    DWORD line_error = ERROR_SUCCESS;
    auto line = command_line_by_query(process.get());
    if (!line)
        line = command_line_from_memory(pid, line_error);
    if (line)
        facts.command_line = split_arguments(*line);
    else
        facts.unreadable.push_back({"command line", denial_reason(line_error)});

    DWORD user_error = ERROR_SUCCESS;
    facts.user = token_user(process.get(), user_error);
    if (!facts.user)
        facts.unreadable.push_back({"user", denial_reason(user_error)});

    // Ended while it was being read: what was read may be half of it.
    if (!still_running(process.get()))
        return std::nullopt;
    return facts;
}

} // namespace lumivane::platform
