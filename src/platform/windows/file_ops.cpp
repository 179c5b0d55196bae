#include "platform/file_ops.hpp"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/windows/wtf8.hpp"

namespace lumivane::platform::files {

namespace {

constexpr ACCESS_MASK kDirectoryAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// ERROR_STOPPED_ON_SYMLINK, which mingw-w64's headers lack: "stopped after reaching a symbolic link".
constexpr DWORD kErrorStoppedOnLink = 681;

Error error_of(DWORD code) {
    return {static_cast<int>(code), std::system_category()};
}
Error last_error() {
    return error_of(::GetLastError());
}
Error status_error(NTSTATUS status) {
    return error_of(::RtlNtStatusToDosError(status));
}

// A name of one entry of a directory: never empty, ".", ".." or anything with a separator or a
// stream colon. NtCreateFile relative to a directory would take "a\b" and the empty name (the
// directory itself), so this check is what keeps every operation inside its directory.
bool is_entry_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("\\/:\0", 4)) == std::string_view::npos;
}

std::expected<std::wstring, Error> wide_name(std::string_view name) {
    if (!is_entry_name(name))
        return std::unexpected(error_of(ERROR_INVALID_NAME));
    auto wide = windows::wide_from_wtf8(name);
    // UNICODE_STRING lengths are 16-bit byte counts; no file system allows names near that long.
    if (!wide || wide->size() > 32767)
        return std::unexpected(error_of(ERROR_INVALID_NAME));
    return std::move(*wide);
}

UniqueHandle adopt_handle(HANDLE handle) {
    return UniqueHandle(handle == INVALID_HANDLE_VALUE ? kNoHandle : handle);
}

// Opens the entry `name` of the directory `root`, never following a reparse point in that step.
std::expected<UniqueHandle, Error> open_relative(HANDLE root, std::string_view name, ACCESS_MASK access,
                                                 ULONG options) {
    auto wide = wide_name(name);
    if (!wide)
        return std::unexpected(wide.error());
    UNICODE_STRING object_name;
    object_name.Buffer = wide->data();
    object_name.Length = static_cast<USHORT>(wide->size() * sizeof(wchar_t));
    object_name.MaximumLength = object_name.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &object_name, 0, root, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    const NTSTATUS status =
        ::NtCreateFile(&handle, access, &attributes, &io, nullptr, 0, kShareAll, FILE_OPEN,
                       options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (!NT_SUCCESS(status))
        return std::unexpected(status_error(status));
    return UniqueHandle(handle);
}

template <typename Info>
std::expected<Info, Error> query(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS info_class) {
    Info info{};
    if (!::GetFileInformationByHandleEx(handle, info_class, &info, sizeof info))
        return std::unexpected(last_error());
    return info;
}

// Any reparse point is a link to us, whatever its tag; Wine shows a link of the host file system
// with the attribute and tag 0.
bool is_reparse_point(const FILE_ATTRIBUTE_TAG_INFO& tag) {
    return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || tag.ReparseTag != 0;
}

// The attributes of an opened entry that is not a link; a link is refused with kErrorStoppedOnLink.
std::expected<FILE_ATTRIBUTE_TAG_INFO, Error> tag_of_non_link(HANDLE handle) {
    auto tag = query<FILE_ATTRIBUTE_TAG_INFO>(handle, FileAttributeTagInfo);
    if (!tag)
        return std::unexpected(tag.error());
    if (is_reparse_point(*tag))
        return std::unexpected(error_of(kErrorStoppedOnLink));
    return *tag;
}

FileId id_of(const FILE_ID_INFO& info) {
    FileId id;
    id.device = info.VolumeSerialNumber;
    static_assert(sizeof info.FileId.Identifier == 2 * sizeof id.inode);
    std::memcpy(&id.inode, info.FileId.Identifier, sizeof id.inode);
    std::memcpy(&id.inode_high, info.FileId.Identifier + sizeof id.inode, sizeof id.inode_high);
    return id;
}

std::expected<FileId, Error> id_of(HANDLE handle) {
    auto info = query<FILE_ID_INFO>(handle, FileIdInfo);
    if (!info)
        return std::unexpected(info.error());
    return id_of(*info);
}

// FILETIME counts 100 ns from 1601; nanosecond time points hold about 292 years either side of 1970.
std::chrono::system_clock::time_point time_of(LARGE_INTEGER filetime) {
    using namespace std::chrono;
    using Point = system_clock::time_point;
    constexpr long long kTicksPerSecond = 10'000'000;
    constexpr long long kEpochOffsetSeconds = 11'644'473'600; // 1601-01-01 to 1970-01-01
    constexpr auto kMaxSeconds = duration_cast<seconds>(Point::duration::max()).count() - 1;
    long long whole = filetime.QuadPart / kTicksPerSecond;
    long long ticks = filetime.QuadPart % kTicksPerSecond;
    if (ticks < 0)
        --whole, ticks += kTicksPerSecond;
    const long long since_1970 = whole - kEpochOffsetSeconds;
    if (since_1970 > kMaxSeconds)
        return Point::max();
    if (since_1970 < -kMaxSeconds)
        return Point::min();
    return Point(duration_cast<Point::duration>(seconds(since_1970) + nanoseconds(ticks * 100)));
}

std::expected<Metadata, Error> metadata_of(HANDLE handle) {
    auto tag = query<FILE_ATTRIBUTE_TAG_INFO>(handle, FileAttributeTagInfo);
    if (!tag)
        return std::unexpected(tag.error());
    auto id = id_of(handle);
    if (!id)
        return std::unexpected(id.error());
    auto basic = query<FILE_BASIC_INFO>(handle, FileBasicInfo);
    if (!basic)
        return std::unexpected(basic.error());
    Metadata meta;
    meta.id = *id;
    meta.modified = time_of(basic->LastWriteTime);
    if (is_reparse_point(*tag)) {
        meta.kind = EntryKind::link;
    } else if ((tag->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        meta.kind = EntryKind::directory;
    } else {
        meta.kind = EntryKind::file;
        auto standard = query<FILE_STANDARD_INFO>(handle, FileStandardInfo);
        if (!standard)
            return std::unexpected(standard.error());
        meta.size = static_cast<std::uint64_t>(standard->EndOfFile.QuadPart);
        meta.allocated = static_cast<std::uint64_t>(standard->AllocationSize.QuadPart);
        // A compressed or sparse file may take less than its allocation says.
        if ((tag->FileAttributes & (FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_SPARSE_FILE)) != 0) {
            if (auto compressed = query<FILE_COMPRESSION_INFO>(handle, FileCompressionInfo))
                meta.allocated = std::min(
                    meta.allocated, static_cast<std::uint64_t>(compressed->CompressedFileSize.QuadPart));
        }
        meta.links = standard->NumberOfLinks;
    }
    return meta;
}

EntryKind kind_of_attributes(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return EntryKind::link;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return EntryKind::directory;
    return EntryKind::file;
}

// Removes the entry behind `handle` once it is closed: a disposition on the handle itself, so the
// object removed is the one opened and checked, not whatever holds the name by then. A read-only
// entry has the attribute cleared first (the extended disposition that ignores it is missing on
// older systems and in Wine) and put back if the removal fails after all.
std::expected<void, Error> dispose(HANDLE handle, DWORD attributes, bool can_write_attributes) {
    const bool read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (read_only) {
        if (!can_write_attributes)
            return std::unexpected(error_of(ERROR_ACCESS_DENIED));
        FILE_BASIC_INFO basic{}; // zero times leave them unchanged
        const DWORD writable = attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
        basic.FileAttributes = writable != 0 ? writable : FILE_ATTRIBUTE_NORMAL;
        if (!::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic))
            return std::unexpected(last_error());
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition))
        return {};
    const Error error = last_error();
    if (read_only) {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = attributes;
        ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
    }
    return std::unexpected(error);
}

// The entry `name` opened for removal (with DELETE access, which is where the system checks both
// the permissions and whether another program holds it open without sharing deletion), with its
// attributes and whether they may be changed.
struct RemovalHandle {
    UniqueHandle handle;
    DWORD attributes = 0;
    bool can_write_attributes = true;
};

std::expected<RemovalHandle, Error> open_for_removal(HANDLE root, std::string_view name, ULONG type_option) {
    constexpr ACCESS_MASK kAccess = DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    RemovalHandle removal;
    auto handle = open_relative(root, name, kAccess | FILE_WRITE_ATTRIBUTES, type_option);
    if (!handle && handle.error().value() == ERROR_ACCESS_DENIED) {
        removal.can_write_attributes = false;
        handle = open_relative(root, name, kAccess, type_option);
    }
    if (!handle)
        return std::unexpected(handle.error());
    // Links are never removed here: Wine hands a link of the host file system to us as the object
    // it points to, and removing that would remove the target.
    auto tag = tag_of_non_link(handle->get());
    if (!tag)
        return std::unexpected(tag.error());
    removal.handle = std::move(*handle);
    removal.attributes = tag->FileAttributes;
    return removal;
}

std::expected<void, Error> remove_entry(HANDLE root, std::string_view name, ULONG type_option) {
    auto removal = open_for_removal(root, name, type_option);
    if (!removal)
        return std::unexpected(removal.error());
    return dispose(removal->handle.get(), removal->attributes, removal->can_write_attributes);
}

} // namespace

bool is_not_found(const Error& error) {
    return error.category() == std::system_category() &&
           (error.value() == ERROR_FILE_NOT_FOUND || error.value() == ERROR_PATH_NOT_FOUND);
}

bool is_changed(const Error& error) {
    return error.category() == std::system_category() && error.value() == ERROR_FILE_INVALID;
}

bool is_refused(const Error& error) {
    if (error.category() != std::system_category())
        return false;
    switch (error.value()) {
    case ERROR_ACCESS_DENIED:     // also a file already being deleted, or one the system keeps
    case ERROR_WRITE_PROTECT:     // a read-only volume
    case ERROR_SHARING_VIOLATION: // open in another program that does not share deletion
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: // mapped into a running program
    case ERROR_PRIVILEGE_NOT_HELD:
        return true;
    default:
        return false;
    }
}

std::expected<Directory, Error> Directory::adopt(UniqueHandle handle, const FileId* expected) {
    if (!handle)
        return std::unexpected(error_of(ERROR_INVALID_HANDLE));
    auto tag = query<FILE_ATTRIBUTE_TAG_INFO>(handle.get(), FileAttributeTagInfo);
    if (!tag)
        return std::unexpected(tag.error());
    if ((tag->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return std::unexpected(error_of(ERROR_DIRECTORY));
    auto id = id_of(handle.get());
    if (!id)
        return std::unexpected(id.error());
    if (expected != nullptr && *id != *expected) {
        // Another object now stands where the expected one was seen.
        return std::unexpected(
            error_of(id->device != expected->device ? ERROR_NOT_SAME_DEVICE : ERROR_FILE_INVALID));
    }
    return Directory(std::move(handle), *id);
}

std::expected<Directory, Error> Directory::open(const std::filesystem::path& path) {
    auto handle = adopt_handle(::CreateFileW(path.c_str(), kDirectoryAccess, kShareAll, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle)
        return std::unexpected(last_error());
    return adopt(std::move(handle), nullptr);
}

std::expected<Directory, Error> Directory::open_child(std::string_view name, const FileId& expected) const {
    // FILE_DIRECTORY_FILE refuses anything but a directory before it is opened for listing; the
    // reparse check refuses a link, the identity check a swapped directory.
    auto handle = open_relative(m_handle.get(), name, kDirectoryAccess, FILE_DIRECTORY_FILE);
    if (!handle)
        return std::unexpected(handle.error());
    if (auto tag = tag_of_non_link(handle->get()); !tag)
        return std::unexpected(tag.error());
    auto child = adopt(std::move(*handle), &expected);
    if (child && child->m_id.device != m_id.device)
        return std::unexpected(error_of(ERROR_NOT_SAME_DEVICE));
    return child;
}

std::expected<Directory, Error> Directory::open_parent(const FileId& expected) const {
    // Through the folder that holds this one now, by the system's own full name of this handle less
    // its last part: ".." relative to a handle is refused, and opening the expected folder by its id
    // would find it even after it was moved out of the tree. Whatever that name passes through, the
    // identity check decides. (The Win32 path of a handle is no help: Wine gives none beyond
    // MAX_PATH.)
    std::vector<std::uint64_t> buffer(64 * 1024 / sizeof(std::uint64_t));
    ULONG returned = 0;
    NTSTATUS status = ::NtQueryObject(m_handle.get(), ObjectNameInformation, buffer.data(),
                                      static_cast<ULONG>(buffer.size() * sizeof(std::uint64_t)), &returned);
    if (!NT_SUCCESS(status))
        return std::unexpected(status_error(status));
    OBJECT_NAME_INFORMATION info;
    std::memcpy(&info, buffer.data(), sizeof info);
    std::wstring_view name(info.Name.Buffer, info.Name.Length / sizeof(wchar_t));
    const std::size_t cut = name.find_last_of(L'\\');
    if (cut == std::wstring_view::npos || cut == 0)
        return std::unexpected(error_of(ERROR_PATH_NOT_FOUND));
    UNICODE_STRING parent_name;
    parent_name.Buffer = const_cast<wchar_t*>(name.data());
    parent_name.Length = static_cast<USHORT>(cut * sizeof(wchar_t));
    parent_name.MaximumLength = parent_name.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &parent_name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    status = ::NtCreateFile(&handle, kDirectoryAccess, &attributes, &io, nullptr, 0, kShareAll, FILE_OPEN,
                            FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (!NT_SUCCESS(status))
        return std::unexpected(status_error(status));
    return adopt(UniqueHandle(handle), &expected);
}

std::expected<std::vector<DirEntry>, Error> Directory::list() const {
    std::vector<DirEntry> entries;
    // 8-byte units: the records inside are aligned to 8 bytes.
    std::vector<std::uint64_t> buffer(64 * 1024 / sizeof(std::uint64_t));
    const auto* bytes = reinterpret_cast<const char*>(buffer.data());
    const auto buffer_size = static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t));
    for (auto info_class = FileIdBothDirectoryRestartInfo;; info_class = FileIdBothDirectoryInfo) {
        if (!::GetFileInformationByHandleEx(m_handle.get(), info_class, buffer.data(), buffer_size)) {
            if (::GetLastError() == ERROR_NO_MORE_FILES)
                break;
            return std::unexpected(last_error());
        }
        for (std::size_t pos = 0;;) {
            FILE_ID_BOTH_DIR_INFO record;
            // Copy the fixed part out rather than read through a cast into the byte buffer.
            std::memcpy(&record, bytes + pos, offsetof(FILE_ID_BOTH_DIR_INFO, FileName));
            const std::size_t name_units = record.FileNameLength / sizeof(wchar_t);
            std::wstring name(name_units, L'\0');
            std::memcpy(name.data(), bytes + pos + offsetof(FILE_ID_BOTH_DIR_INFO, FileName),
                        name_units * sizeof(wchar_t));
            if (name != L"." && name != L"..")
                entries.push_back({windows::wtf8_from_wide(name), kind_of_attributes(record.FileAttributes)});
            if (record.NextEntryOffset == 0)
                break;
            pos += record.NextEntryOffset;
        }
    }
    return entries;
}

std::expected<Metadata, Error> Directory::stat_child(std::string_view name) const {
    auto handle = open_relative(m_handle.get(), name, FILE_READ_ATTRIBUTES | SYNCHRONIZE, 0);
    if (!handle)
        return std::unexpected(handle.error());
    auto meta = metadata_of(handle->get());
    if (meta && meta->id.device != m_id.device)
        meta->kind = EntryKind::link; // another volume is left alone
    return meta;
}

std::expected<Metadata, Error> Directory::stat() const {
    return metadata_of(m_handle.get());
}

std::expected<void, Error> Directory::remove_file(std::string_view name) const {
    return remove_entry(m_handle.get(), name, FILE_NON_DIRECTORY_FILE);
}

std::expected<Metadata, Error>
Directory::remove_file_checked(std::string_view name,
                               const std::function<bool(const Metadata&)>& check) const {
    // The times and identity are read on the very handle that gets the delete disposition, so the
    // file checked is the file removed, whatever was renamed over the name before it was opened.
    auto removal = open_for_removal(m_handle.get(), name, FILE_NON_DIRECTORY_FILE);
    if (!removal)
        return std::unexpected(removal.error());
    auto meta = metadata_of(removal->handle.get());
    if (!meta)
        return std::unexpected(meta.error());
    if (meta->kind != EntryKind::file || !check(*meta))
        return std::unexpected(error_of(ERROR_FILE_INVALID));
    auto disposed = dispose(removal->handle.get(), removal->attributes, removal->can_write_attributes);
    if (!disposed)
        return std::unexpected(disposed.error());
    return *meta;
}

std::expected<void, Error> Directory::remove_empty_dir(std::string_view name) const {
    return remove_entry(m_handle.get(), name, FILE_DIRECTORY_FILE);
}

std::expected<void, Error> Directory::check_removable(std::string_view name) const {
    // Opening for removal asks everything the removal itself would; closing the handle without a
    // disposition leaves the entry as it was. A read-only entry is removable only where its
    // attribute may be cleared.
    auto removal = open_for_removal(m_handle.get(), name, 0);
    if (!removal)
        return std::unexpected(removal.error());
    if ((removal->attributes & FILE_ATTRIBUTE_READONLY) != 0 && !removal->can_write_attributes)
        return std::unexpected(error_of(ERROR_ACCESS_DENIED));
    return {};
}

std::expected<Metadata, Error> stat_path(const std::filesystem::path& path) {
    auto handle = adopt_handle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle)
        return std::unexpected(last_error());
    return metadata_of(handle.get());
}

std::expected<std::filesystem::path, Error> resolve_path(const std::filesystem::path& path) {
    auto handle = adopt_handle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle)
        return std::unexpected(last_error());
    std::wstring name(32768, L'\0');
    const DWORD n = ::GetFinalPathNameByHandleW(handle.get(), name.data(), static_cast<DWORD>(name.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0)
        return std::unexpected(last_error());
    if (n >= name.size())
        return std::unexpected(error_of(ERROR_FILENAME_EXCED_RANGE));
    name.resize(n);
    return std::filesystem::path(std::move(name));
}

std::optional<std::uint32_t> effective_owner() {
    return std::nullopt; // owners are security identifiers here, not numbers
}

} // namespace lumivane::platform::files
