#pragma once
// What the two cleanups act on in this run, without walking anything.
#include "records/records.hpp"

namespace lumivane {

/// The layout and the folders each cleanup would look at now. Never fails; a cleanup that has no
/// folder has an empty list.
CleanupScope get_cleanup_scope();

} // namespace lumivane
