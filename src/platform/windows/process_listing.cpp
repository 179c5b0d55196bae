/*
 * Takes the system's process table in one call and copies it into ListedProcess records. The raw
 * table is a chain of variable-sized entries in a byte buffer, read through a struct that mirrors
 * the system's layout. Names are copied out while that buffer is alive, so the result does not
 * depend on it.
 */
#include "platform/windows/process_listing.hpp"

#include <windows.h>

#include <winternl.h>

#include <algorithm>
#include <cstddef>

namespace lumivane::platform {
namespace {

// The documented x64 layout of SystemProcessInformation's entries, with the fields winternl.h keeps
// reserved (creation and CPU times) named.
struct ProcessEntry {
    ULONG next_entry_offset;
    ULONG number_of_threads;
    LARGE_INTEGER working_set_private_size;
    ULONG hard_fault_count;
    ULONG number_of_threads_high_watermark;
    ULONGLONG cycle_time;
    LARGE_INTEGER create_time;
    LARGE_INTEGER user_time;
    LARGE_INTEGER kernel_time;
    UNICODE_STRING image_name;
    LONG base_priority;
    HANDLE unique_process_id;
    HANDLE inherited_from_unique_process_id;
    ULONG handle_count;
    ULONG session_id;
    ULONG_PTR unique_process_key;
    SIZE_T peak_virtual_size;
    SIZE_T virtual_size;
    ULONG page_fault_count;
    SIZE_T peak_working_set_size;
    SIZE_T working_set_size;
};
// Entries are read by casting raw bytes, so a wrong offset would yield garbage silently. A 32-bit
// build stops here, because its narrower pointers move working_set_size.
static_assert(offsetof(ProcessEntry, image_name) == 56 && offsetof(ProcessEntry, working_set_size) == 144);

constexpr auto kProcessInformation = static_cast<SYSTEM_INFORMATION_CLASS>(5); // SystemProcessInformation
constexpr auto kLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);           // STATUS_INFO_LENGTH_MISMATCH

// The system stores process ids in handle-sized fields, though their values fit in 32 bits.
std::uint32_t id_of(HANDLE id) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(id));
}

} // namespace

std::vector<ListedProcess> list_processes() {
    std::vector<ListedProcess> result;
    // One call for the whole table; the buffer grows until it fits.
    std::vector<unsigned char> buffer(1 << 18);
    for (;;) {
        ULONG needed = 0;
        NTSTATUS status = ::NtQuerySystemInformation(kProcessInformation, buffer.data(),
                                                     static_cast<ULONG>(buffer.size()), &needed);
        if (status == kLengthMismatch) {
            // The margin leaves room for processes that start between calls, and doubling
            // guarantees progress. From 262144 bytes, a need of 500000 gives 565536, while a need
            // of 300000 gives 524288.
            buffer.resize(std::max<std::size_t>(needed + 65536, buffer.size() * 2));
            continue;
        }
        if (status < 0)
            return result;
        break;
    }
    // Each offset counts from the current entry, not from the buffer's start, and 0 marks the last
    // one. The first entry is read unconditionally, so this relies on a successful call returning
    // at least one.
    for (std::size_t offset = 0;;) {
        const auto* entry = reinterpret_cast<const ProcessEntry*>(buffer.data() + offset);
        const auto pid = id_of(entry->unique_process_id);
        // Length counts bytes, not characters, and the text need not be terminated, hence the
        // explicit count.
        std::wstring name(entry->image_name.Buffer != nullptr ? entry->image_name.Buffer : L"",
                          entry->image_name.Length / sizeof(wchar_t));
        if (pid == 0 && name.empty())
            name = L"System Idle Process";
        result.push_back({pid, id_of(entry->inherited_from_unique_process_id),
                          static_cast<std::uint64_t>(entry->create_time.QuadPart),
                          static_cast<std::uint64_t>(entry->user_time.QuadPart + entry->kernel_time.QuadPart),
                          entry->working_set_size, entry->number_of_threads, std::move(name)});
        if (entry->next_entry_offset == 0)
            break;
        offset += entry->next_entry_offset;
    }
    return result;
}

} // namespace lumivane::platform
