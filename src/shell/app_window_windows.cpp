// The app window on Windows: Edge (or Chrome) started in app mode on the page, inside a job object that
// ends it with us, and one running start per user session.
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "platform/environment.hpp"
#include "platform/os_error.hpp"
#include "platform/paths.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/wtf8.hpp"
#include "shell/browser_lookup.hpp"
#include "shell/origin.hpp"
#include "shell/plain_start.hpp"
#include "shell/user_start.hpp"

namespace lumivane::shell {

namespace {

// Local\: one per logon session, so each user signed in has their own.
constexpr const wchar_t* kMutexName = L"Local\\LumiVane.AppWindow";
constexpr const wchar_t* kShowEventName = L"Local\\LumiVane.AppWindow.Show";
constexpr const wchar_t* kAppPaths = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

std::wstring wide(std::string_view text) {
    return platform::windows::wide_from_wtf8(text).value_or(std::wstring());
}

std::string error_text() {
    return platform::os_error_text(platform::last_os_error());
}

struct Handle {
    HANDLE value = nullptr;
    Handle() = default;
    explicit Handle(HANDLE h) : value(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(nullptr); }
    void reset(HANDLE h) {
        if (value != nullptr)
            CloseHandle(value);
        value = h;
    }
};

std::optional<std::string> app_path(bool machine, std::string_view program) {
    std::wstring key = std::wstring(kAppPaths) + wide(program);
    // HKLM entries of 32-bit installers may sit in the 32-bit view only.
    for (DWORD view : {DWORD{0}, DWORD{RRF_SUBKEY_WOW6432KEY}}) {
        if (!machine && view != 0)
            break;
        DWORD size = 0;
        HKEY hive = machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        // RRF_RT_REG_SZ takes REG_EXPAND_SZ too, expanded.
        DWORD flags = RRF_RT_REG_SZ | view;
        if (RegGetValueW(hive, key.c_str(), nullptr, flags, nullptr, nullptr, &size) != ERROR_SUCCESS ||
            size == 0)
            continue;
        std::wstring value(size / sizeof(wchar_t), L'\0');
        if (RegGetValueW(hive, key.c_str(), nullptr, flags, nullptr, value.data(), &size) != ERROR_SUCCESS)
            continue;
        value.resize(wcsnlen(value.c_str(), value.size()));
        return platform::windows::wtf8_from_wide(value);
    }
    return std::nullopt;
}

bool is_file(const std::string& path) {
    DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string open_in_default_browser(const std::string& url) {
    std::wstring address = wide(url);
    auto result = reinterpret_cast<std::intptr_t>(
        ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // Success is a value above 32; at or below it is an error code.
    if (result <= 32)
        return "the system could not open it (code " + std::to_string(result) + ")";
    return {};
}

// The browser's top-level windows, brought to the front; the second start that asked has allowed it.
void bring_to_front(DWORD process_id) {
    struct Search {
        DWORD process_id;
    } search{process_id};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* wanted = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner != wanted->process_id || !IsWindowVisible(window) ||
                GetWindow(window, GW_OWNER) != nullptr)
                return TRUE;
            if (IsIconic(window))
                ShowWindow(window, SW_RESTORE);
            SetForegroundWindow(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
}

class BrowserProcess {
public:
    std::expected<void, std::string> start(const std::string& program,
                                           const std::vector<std::string>& arguments) {
        m_job.reset(CreateJobObjectW(nullptr, nullptr));
        if (m_job.value == nullptr)
            return std::unexpected("cannot make a job object: " + error_text());
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        // The job's last handle is ours: when this process ends, however it ends, the browser ends too.
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(m_job.value, JobObjectExtendedLimitInformation, &limits, sizeof limits))
            return std::unexpected("cannot set up the job object: " + error_text());

        std::vector<std::wstring> wide_arguments;
        for (const auto& argument : arguments)
            wide_arguments.push_back(wide(argument));
        std::wstring program_wide = wide(program);
        std::wstring line = platform::windows::command_line(program_wide, wide_arguments);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        // Suspended until it is in the job, so nothing it starts can escape it.
        if (!CreateProcessW(program_wide.c_str(), line.data(), nullptr, nullptr, FALSE,
                            CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup,
                            &process))
            return std::unexpected("cannot start " + program + ": " + error_text());
        Handle thread(process.hThread);
        m_process.reset(process.hProcess);
        m_process_id = process.dwProcessId;
        if (!AssignProcessToJobObject(m_job.value, m_process.value)) {
            std::string why = error_text();
            TerminateProcess(m_process.value, 1);
            return std::unexpected("cannot put the browser in its job object: " + why);
        }
        ResumeThread(thread.value);
        return {};
    }

    // Waits for the browser to end, bringing its window to the front whenever a second start asks.
    void wait(HANDLE show) {
        HANDLE waits[] = {m_process.value, show};
        for (;;) {
            DWORD which = WaitForMultipleObjects(show != nullptr ? 2 : 1, waits, FALSE, INFINITE);
            if (which == WAIT_OBJECT_0 + 1) {
                bring_to_front(m_process_id);
                continue;
            }
            return;
        }
    }

    void end() {
        if (m_job.value != nullptr)
            TerminateJobObject(m_job.value, 0);
    }

private:
    Handle m_job;
    Handle m_process;
    DWORD m_process_id = 0;
};

std::optional<FoundBrowser> find_browser() {
    BrowserProbe probe;
    probe.variable = [](std::string_view name) -> std::optional<std::string> {
        auto value = platform::env::get(name);
        if (!value)
            return std::nullopt;
        return *value;
    };
    probe.app_path = app_path;
    probe.is_file = is_file;
    std::vector<std::string> notes;
    auto found = find_app_browser(probe, notes);
    for (const auto& note : notes)
        std::cerr << "lumivane: " << note << "\n";
    return found;
}

} // namespace

bool run_app_window_start(const Launch& launch, std::string& failure) {
    Handle running(CreateMutexW(nullptr, TRUE, kMutexName));
    if (running.value == nullptr) {
        failure = "cannot make the one-start mutex: " + error_text();
        return false;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // Another start runs: its window comes to the front (we are the foreground program now, and
        // lend that right to it), and this start ends.
        // Only a start that shows an app window listens for that; one that serves the default
        // browser has no window of its own to raise.
        Handle show(OpenEventW(EVENT_MODIFY_STATE, FALSE, kShowEventName));
        if (show.value == nullptr) {
            std::cout << "LumiVane is already running; its page is open in your default browser."
                      << std::endl;
            return true;
        }
        AllowSetForegroundWindow(ASFW_ANY);
        SetEvent(show.value);
        std::cout << "LumiVane is already running; its window was brought to the front." << std::endl;
        return true;
    }

    BrowserProcess browser;
    AppWindowSystem system;
    system.open_default = open_in_default_browser;
    auto found = find_browser();
    if (!found)
        return serve_for_user_in_default_browser(launch, system, failure);
    Handle show(CreateEventW(nullptr, FALSE, FALSE, kShowEventName));

    auto folder = settings_folder();
    if (!folder) {
        failure = folder.error();
        return false;
    }
    std::string program = found->path;
    system.start = [&](const std::vector<std::string>& arguments) {
        return browser.start(program, arguments);
    };
    system.wait = [&] { browser.wait(show.value); };
    system.end = [&] { browser.end(); };
    return run_app_window(launch, *folder / "app-window", system, failure);
}

} // namespace lumivane::shell
