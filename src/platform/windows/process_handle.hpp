#pragma once
// The Windows reader's kill handle over a process handle opened elsewhere, so that its answers can be
// checked with a handle of chosen rights.
#include <memory>

#include "platform/native_handle.hpp"
#include "platform/system_info.hpp"

namespace lumivane::platform {

/// A kill handle over `process`, which the handle then owns.
std::unique_ptr<ProcessHandle> make_process_handle(UniqueHandle process);

} // namespace lumivane::platform
