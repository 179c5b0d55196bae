#include "platform/system_info.hpp"
#include "platform/windows/process_handle.hpp"
#include "platform/windows/process_listing.hpp"

#include <windows.h>

#include <winternl.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include "platform/native_handle.hpp"
#include "platform/os_error.hpp"
#include "platform/paths.hpp"

namespace lumivane::platform {
namespace {

std::uint64_t ticks(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

class WindowsProcessHandle final : public ProcessHandle {
public:
    explicit WindowsProcessHandle(UniqueHandle process) : m_process(std::move(process)) {}
    KillResult kill() override {
        if (!::TerminateProcess(m_process.get(), 1)) {
            DWORD error = ::GetLastError();
            if (error == ERROR_ACCESS_DENIED) {
                // Also the answer for a process that is already ending; it is gone once its handle
                // is signalled.
                if (::WaitForSingleObject(m_process.get(), 0) == WAIT_OBJECT_0)
                    return {KillOutcome::gone, {}};
                return {KillOutcome::denied, {}};
            }
            return {KillOutcome::failed,
                    os_error_text(std::error_code(static_cast<int>(error), std::system_category()))};
        }
        auto wait =
            static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(kKillWait).count());
        switch (::WaitForSingleObject(m_process.get(), wait)) {
        case WAIT_OBJECT_0:
            return {KillOutcome::ended, {}};
        case WAIT_TIMEOUT:
            return {KillOutcome::timed_out, {}};
        default:
            return {KillOutcome::failed, os_error_text(last_os_error())};
        }
    }

    bool suspend() override {
        static const auto suspend_process = nt_process_call("NtSuspendProcess");
        return suspend_process != nullptr && suspend_process(m_process.get()) >= 0;
    }
    void resume() override {
        static const auto resume_process = nt_process_call("NtResumeProcess");
        if (resume_process != nullptr)
            resume_process(m_process.get());
    }

private:
    // ntdll's suspend and resume of a whole process, which no header declares.
    using NtProcessCall = NTSTATUS(NTAPI*)(HANDLE);
    static NtProcessCall nt_process_call(const char* name) {
        HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        FARPROC address = ntdll == nullptr ? nullptr : ::GetProcAddress(ntdll, name);
        // Through a generic pointer: the loader hands out every address as the same function type.
        return reinterpret_cast<NtProcessCall>(reinterpret_cast<void*>(address));
    }

    UniqueHandle m_process;
};

// A process the system would not open for us: its kill tells why.
class RefusedHandle final : public ProcessHandle {
public:
    explicit RefusedHandle(KillResult result) : m_result(std::move(result)) {}
    KillResult kill() override { return m_result; }

private:
    KillResult m_result;
};

class WindowsSystemInfo final : public SystemInfo {
public:
    WindowsSystemInfo() { refresh(); }

    void refresh() override {
        // Machine load: the busy share of all processors' time since the previous refresh (kernel
        // time includes idle time).
        FILETIME idle{}, kernel{}, user{};
        if (::GetSystemTimes(&idle, &kernel, &user)) {
            std::uint64_t idle_now = ticks(idle), total_now = ticks(kernel) + ticks(user);
            if (m_total_before != 0 && total_now > m_total_before) {
                double total = static_cast<double>(total_now - m_total_before);
                double busy = total - static_cast<double>(idle_now - m_idle_before);
                m_global_cpu = static_cast<float>(std::clamp(busy / total * 100.0, 0.0, 100.0));
            }
            m_idle_before = idle_now;
            m_total_before = total_now;
        }
        MEMORYSTATUSEX memory{};
        memory.dwLength = sizeof(memory);
        if (::GlobalMemoryStatusEx(&memory)) {
            m_total_memory = memory.ullTotalPhys;
            m_available_memory = memory.ullAvailPhys;
        }

        // Per-process CPU from the times in the same listing: GetProcessTimes on other processes is
        // not reliable everywhere (under Wine it reports a fixed kernel time).
        FILETIME now_time{};
        ::GetSystemTimeAsFileTime(&now_time);
        std::uint64_t now = ticks(now_time);
        double elapsed = m_listed_at != 0 && now > m_listed_at ? static_cast<double>(now - m_listed_at) : 0.0;
        std::map<std::pair<std::uint32_t, std::uint64_t>, std::uint64_t> cpu_times;
        m_processes.clear();
        m_create_times.clear();
        auto listing = list_processes();
        for (const auto& raw : listing)
            m_create_times[raw.pid] = raw.create_time;
        for (auto& raw : listing) {
            ProcessSample sample{raw.pid, path_to_utf8(std::filesystem::path(raw.name)), raw.working_set,
                                 0.0f, raw.create_time};
            // Windows keeps the id of a parent that has ended, and may have handed that id to a newer
            // process since: a parent counts only while it is listed and started no later than its child.
            auto parent = m_create_times.find(raw.parent_pid);
            if (raw.parent_pid != raw.pid && parent != m_create_times.end() &&
                parent->second <= raw.create_time)
                sample.parent_pid = raw.parent_pid;
            auto key = std::make_pair(raw.pid, raw.create_time);
            auto before = m_cpu_times.find(key);
            if (elapsed > 0 && before != m_cpu_times.end() && raw.cpu_time >= before->second)
                sample.cpu =
                    static_cast<float>(static_cast<double>(raw.cpu_time - before->second) / elapsed * 100.0);
            cpu_times[key] = raw.cpu_time;
            m_processes.push_back(std::move(sample));
        }
        m_cpu_times = std::move(cpu_times);
        m_listed_at = now;
    }

    float global_cpu() const override { return m_global_cpu; }
    std::uint64_t total_memory() const override { return m_total_memory; }
    std::uint64_t available_memory() const override { return m_available_memory; }
    std::span<const ProcessSample> processes() const override { return m_processes; }

    std::unique_ptr<ProcessHandle> open_process(std::uint32_t pid) override {
        auto listed = m_create_times.find(pid);
        if (listed == m_create_times.end())
            return nullptr;
        // The right to suspend is only needed by a tree's end; a process that grants just the right
        // to end it is opened with that.
        UniqueHandle process(
            ::OpenProcess(PROCESS_TERMINATE | PROCESS_SUSPEND_RESUME | SYNCHRONIZE, FALSE, pid));
        if (!process && ::GetLastError() == ERROR_ACCESS_DENIED)
            process = UniqueHandle(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
        if (!process) {
            DWORD error = ::GetLastError();
            if (error == ERROR_INVALID_PARAMETER) // no process has the id any more
                return nullptr;
            // Refused or failed: only worth a reason while the id still names the listed process.
            if (!still_listed(pid, listed->second))
                return nullptr;
            if (error == ERROR_ACCESS_DENIED)
                return std::make_unique<RefusedHandle>(KillResult{KillOutcome::denied, {}});
            return std::make_unique<RefusedHandle>(
                KillResult{KillOutcome::failed,
                           os_error_text(std::error_code(static_cast<int>(error), std::system_category()))});
        }
        // While our handle is open the id cannot pass to another process, so one more listing tells
        // whether it still belongs to the process of the refresh: same id, same creation time.
        if (!still_listed(pid, listed->second))
            return nullptr;
        return std::make_unique<WindowsProcessHandle>(std::move(process));
    }

private:
    static bool still_listed(std::uint32_t pid, std::uint64_t create_time) {
        for (const auto& raw : list_processes())
            if (raw.pid == pid)
                return raw.create_time == create_time;
        return false;
    }

    float m_global_cpu = 0.0f;
    std::uint64_t m_idle_before = 0, m_total_before = 0;
    std::uint64_t m_total_memory = 0, m_available_memory = 0;
    std::uint64_t m_listed_at = 0;
    std::vector<ProcessSample> m_processes;
    std::map<std::pair<std::uint32_t, std::uint64_t>, std::uint64_t> m_cpu_times;
    std::map<std::uint32_t, std::uint64_t> m_create_times;
};

} // namespace

std::unique_ptr<SystemInfo> make_system_info() {
    return std::make_unique<WindowsSystemInfo>();
}

std::unique_ptr<ProcessHandle> make_process_handle(UniqueHandle process) {
    return std::make_unique<WindowsProcessHandle>(std::move(process));
}

std::uint32_t current_process_id() {
    return ::GetCurrentProcessId();
}

std::string_view privileged_account() {
    return "administrator";
}

} // namespace lumivane::platform
