#include "monitor/system_snapshot.hpp"

namespace lumivane::monitor {

SystemSnapshot::Access SystemSnapshot::lock() {
    std::unique_lock guard(m_mutex);
    if (!m_reader) {
        // Should making the reader fail, the lock is released on the way out and the next command
        // tries again.
        auto reader = m_factory();
        reader->refresh();
        m_reader = std::move(reader);
    }
    return Access(std::move(guard), m_reader.get());
}

SystemSnapshot& SystemSnapshot::shared() {
    static SystemSnapshot snapshot(platform::make_system_info);
    return snapshot;
}

} // namespace lumivane::monitor
