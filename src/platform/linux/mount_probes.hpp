#pragma once
// The kernel facilities that tell the walker where another mount begins. Each may be missing on an
// older kernel or in a sandbox: openat2 came with 5.6, the statx mount-root attribute and mount id
// with 5.8, name_to_handle_at's mount id needs a file system that gives out handles, and
// /proc/self/fdinfo needs /proc. The walker uses the first that answers and, where none does,
// refuses to enter a directory. Tests switch probes off to walk each fallback on any kernel.
#include <cstdint>

namespace lumivane::platform::files {

enum MountProbe : std::uint32_t {
    kProbeOpenat2 = 1u << 0,        ///< openat2 with RESOLVE_NO_XDEV
    kProbeStatxMountRoot = 1u << 1, ///< the statx mount-root attribute
    kProbeStatxMountId = 1u << 2,   ///< statx's mount id
    kProbeHandleMountId = 1u << 3,  ///< name_to_handle_at's mount id
    kProbeFdinfoMountId = 1u << 4,  ///< mnt_id in /proc/self/fdinfo
};

/// Tests only: the probes in `mask` are treated as missing from now on (0 restores all).
void set_disabled_mount_probes(std::uint32_t mask);

} // namespace lumivane::platform::files
