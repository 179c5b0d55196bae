#include "platform/child_process.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "platform/native_handle.hpp"
#include "platform/os_error.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/wtf8.hpp"

namespace lumivane::platform {
namespace {

std::unexpected<std::string> failure(DWORD error) {
    return std::unexpected(os_error_text({static_cast<int>(error), std::system_category()}));
}

UniqueHandle owned(HANDLE handle) {
    return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

UniqueHandle open_null(DWORD access) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return owned(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                               nullptr));
}

// A pipe whose write end the child inherits and whose read end stays ours alone.
bool open_pipe(UniqueHandle& read_end, UniqueHandle& write_end) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_handle = nullptr, write_handle = nullptr;
    if (!::CreatePipe(&read_handle, &write_handle, &inherit, 0))
        return false;
    read_end.reset(read_handle);
    write_end.reset(write_handle);
    return ::SetHandleInformation(read_handle, HANDLE_FLAG_INHERIT, 0) != 0;
}

using Clock = std::chrono::steady_clock;

DWORD milliseconds_until(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<DWORD>(std::clamp<decltype(left)>(left, 0, 60 * 60 * 1000));
}

// Reads one pipe to its end on a thread of its own. The thread owns what it reads into, so a reader
// still blocked when the run is given up (a process outside the child's job holds the pipe) is left
// to end by itself once the pipe closes.
class PipeReader {
public:
    PipeReader(UniqueHandle pipe, bool keep) : m_state(std::make_shared<State>()) {
        m_state->pipe = std::move(pipe);
        m_state->keep = keep;
        m_finished = m_state->finished.get_future();
        std::thread([state = m_state] {
            std::array<char, 16384> buffer{};
            DWORD n = 0;
            while (::ReadFile(state->pipe.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n,
                              nullptr) &&
                   n > 0)
                if (state->keep)
                    state->data.append(buffer.data(), n);
            state->finished.set_value();
        }).detach();
    }
    bool finished_by(Clock::time_point deadline) {
        return m_finished.wait_until(deadline) == std::future_status::ready;
    }
    // Only once finished.
    std::string take() { return std::move(m_state->data); }

private:
    struct State {
        UniqueHandle pipe;
        bool keep = false;
        std::string data;
        std::promise<void> finished;
    };
    std::shared_ptr<State> m_state;
    std::future<void> m_finished;
};

// A job object that ends every process in it when it is closed; nothing when the system refuses one.
UniqueHandle make_job() {
    UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
    if (!job)
        return job;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits)))
        job.reset();
    return job;
}

bool is_file(const std::filesystem::path& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The program to start: in the preferred folder, then the system folder, then along PATH. The
// current folder is never searched (CreateProcessW's own search would look there first).
std::wstring find_program(const std::wstring& name, const std::string& preferred_dir) {
    std::filesystem::path file(name);
    if (file.has_parent_path())
        return name;
    if (!file.has_extension())
        file += L".exe";
    std::vector<std::wstring> folders;
    if (!preferred_dir.empty())
        if (auto dir = windows::wide_from_wtf8(preferred_dir))
            folders.push_back(*dir);
    std::array<wchar_t, MAX_PATH> system{};
    UINT length = ::GetSystemDirectoryW(system.data(), static_cast<UINT>(system.size()));
    if (length > 0 && length < system.size())
        folders.emplace_back(system.data(), length);
    std::wstring path(32767, L'\0');
    DWORD path_length = ::GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size()));
    path.resize(path_length < path.size() ? path_length : 0);
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(L';', start);
        if (end == std::wstring::npos)
            end = path.size();
        if (end > start)
            folders.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    for (const auto& folder : folders) {
        std::filesystem::path candidate = std::filesystem::path(folder) / file;
        if (is_file(candidate))
            return candidate.native();
    }
    return {};
}

} // namespace

std::expected<ChildExit, std::string> run_child(std::string_view program,
                                                const std::vector<std::string>& arguments,
                                                ChildStreams streams, const std::string& preferred_dir,
                                                std::chrono::milliseconds limit) {
    auto name = windows::wide_from_wtf8(program);
    if (!name || name->empty())
        return failure(ERROR_INVALID_NAME);
    std::vector<std::wstring> wide_arguments;
    for (const auto& argument : arguments) {
        auto wide = windows::wide_from_wtf8(argument);
        if (!wide)
            return failure(ERROR_NO_UNICODE_TRANSLATION);
        wide_arguments.push_back(std::move(*wide));
    }
    std::wstring path = find_program(*name, preferred_dir);
    if (path.empty())
        return failure(ERROR_FILE_NOT_FOUND);
    std::wstring line = windows::command_line(*name, wide_arguments);

    UniqueHandle null_in = open_null(GENERIC_READ);
    UniqueHandle out_read, out_write, err_read, err_write;
    if (!null_in)
        return failure(::GetLastError());
    if (streams == ChildStreams::captured) {
        if (!open_pipe(out_read, out_write) || !open_pipe(err_read, err_write))
            return failure(::GetLastError());
    } else {
        out_write = open_null(GENERIC_WRITE);
        err_write = open_null(GENERIC_WRITE);
        if (!out_write || !err_write)
            return failure(::GetLastError());
    }

    // Only these three handles go to the child, so a child started at the same time by another
    // thread cannot inherit our pipes and keep them open.
    std::array<HANDLE, 3> inherited{null_in.get(), out_write.get(), err_write.get()};
    SIZE_T list_size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<char> list_storage(list_size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &list_size))
        return failure(::GetLastError());
    struct ListGuard {
        LPPROC_THREAD_ATTRIBUTE_LIST list;
        ~ListGuard() { ::DeleteProcThreadAttributeList(list); }
    } guard{list};
    if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                     sizeof(HANDLE) * inherited.size(), nullptr, nullptr))
        return failure(::GetLastError());

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = null_in.get();
    startup.StartupInfo.hStdOutput = out_write.get();
    startup.StartupInfo.hStdError = err_write.get();
    startup.lpAttributeList = list;
    // The child starts suspended and goes into a job of its own before it runs, so that the processes
    // it starts go into the job too and a run past its limit ends them all.
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE,
                          CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT |
                              CREATE_SUSPENDED,
                          nullptr, nullptr, &startup.StartupInfo, &process))
        return failure(::GetLastError());
    UniqueHandle process_handle(process.hProcess), thread_handle(process.hThread);
    UniqueHandle job = make_job();
    if (job && !::AssignProcessToJobObject(job.get(), process_handle.get()))
        job.reset(); // a job that cannot take it: the child alone is ended at the limit
    ::ResumeThread(thread_handle.get());
    const auto deadline = Clock::now() + limit;
    // Our copies of the child's ends go, so each pipe ends when the child (and anything it handed
    // them to) is done.
    null_in.reset();
    out_write.reset();
    err_write.reset();

    // Both pipes are read at once: a child that fills one while we wait on the other would block.
    std::optional<PipeReader> output, errors;
    if (streams == ChildStreams::captured) {
        output.emplace(std::move(out_read), true);
        errors.emplace(std::move(err_read), false);
    }
    bool in_time = ::WaitForSingleObject(process_handle.get(), milliseconds_until(deadline)) == WAIT_OBJECT_0;
    if (in_time && output)
        in_time = output->finished_by(deadline) && errors->finished_by(deadline);
    if (!in_time) {
        if (job)
            ::TerminateJobObject(job.get(), 1);
        ::TerminateProcess(process_handle.get(), 1);
        ::WaitForSingleObject(process_handle.get(), 5000);
        return std::unexpected(time_limit_text(limit));
    }
    ChildExit result;
    if (output)
        result.output = output->take();
    DWORD code = 0;
    ::GetExitCodeProcess(process_handle.get(), &code);
    result.exit_code = code;
    return result;
}

// Windows has its own reg.exe and powercfg.exe.
std::string console_output_to_utf8(std::string_view bytes) {
    // The tools run with our console's output code page, or the OEM one when there is no console.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX))
        return std::string(bytes);
    UINT code_page = ::GetConsoleOutputCP();
    if (code_page == 0)
        code_page = ::GetOEMCP();
    if (code_page == CP_UTF8)
        return std::string(bytes);
    const int size = static_cast<int>(bytes.size());
    const int units = ::MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
    if (units <= 0)
        return std::string(bytes);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    ::MultiByteToWideChar(code_page, 0, bytes.data(), size, wide.data(), units);
    return windows::wtf8_from_wide(wide);
}

std::string bundled_tool_dir() {
    return {};
}

} // namespace lumivane::platform
