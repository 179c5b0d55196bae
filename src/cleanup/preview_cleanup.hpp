#pragma once
// The previews of the two cleanups: the same walks in the mode that removes nothing, counting what
// a cleanup started now would remove and why it would leave the rest.
#include "records/records.hpp"

namespace lumivane {

/// What `run_safe_cleanup` would do now. Never fails; no folder to look at is a record with
/// `success` false and the cleanup's own texts.
CleanupPreview preview_safe_cleanup();

/// What `run_thumbnail_cache_cleanup` would do now, in the same way.
CleanupPreview preview_thumbnail_cache_cleanup();

} // namespace lumivane
