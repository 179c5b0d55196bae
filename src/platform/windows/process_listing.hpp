#pragma once
// One listing of every process of the system in a single call (NtQuerySystemInformation), with the
// creation times, CPU times, parents and thread counts that the documented Toolhelp API leaves out.
#include <cstdint>
#include <string>
#include <vector>

namespace lumivane::platform {

struct ListedProcess {
    std::uint32_t pid = 0;
    /// The id of the process that started it. Windows keeps it after that process has ended, and may
    /// have handed the id on since: a parent counts only while it is listed and started no later.
    std::uint32_t parent_pid = 0;
    std::uint64_t create_time = 0; ///< a FILETIME read as one integer
    std::uint64_t cpu_time = 0;    ///< user + kernel, 100-ns units
    std::uint64_t working_set = 0;
    std::uint32_t threads = 0;
    std::wstring name; ///< the image name; "System Idle Process" for pid 0
};

/// Every process, as one consistent snapshot; empty when the system refuses the listing.
std::vector<ListedProcess> list_processes();

} // namespace lumivane::platform
