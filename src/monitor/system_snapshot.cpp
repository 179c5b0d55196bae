#include "monitor/system_snapshot.hpp"

namespace lumivane::monitor {

SystemSnapshot::Access SystemSnapshot::lock() {
    std::unique_lock guard(m_mutex);
    bool fresh = false;
    if (!m_reader) {
        // Should making the reader fail, the lock is released on the way out and the next command
        // tries again.
        m_reader = m_factory();
        fresh = true;
    }
    return Access(std::move(guard), m_reader.get(), fresh);
}

SystemSnapshot& SystemSnapshot::shared() {
    static SystemSnapshot snapshot(platform::make_system_info);
    return snapshot;
}

} // namespace lumivane::monitor
