#pragma once
// The one system-information reader of the run, shared by the monitor commands behind the
// snapshot lock.
#include <functional>
#include <memory>
#include <mutex>

#include "platform/system_info.hpp"

namespace lumivane::monitor {

class SystemSnapshot {
public:
    using Factory = std::function<std::unique_ptr<platform::SystemInfo>()>;

    /// A snapshot whose reader `factory` makes on first use.
    explicit SystemSnapshot(Factory factory) : m_factory(std::move(factory)) {}

    /// Use of the reader with the snapshot lock held for as long as this object lives.
    class Access {
    public:
        platform::SystemInfo& operator*() const { return *m_reader; }
        platform::SystemInfo* operator->() const { return m_reader; }

        /// Brings the reader up to date. A reader made by this very lock was loaded a moment ago
        /// and is not read a second time: with no earlier reading, either pass measures since start.
        void refresh() {
            if (!m_fresh)
                m_reader->refresh();
            m_fresh = false;
        }

    private:
        friend class SystemSnapshot;
        Access(std::unique_lock<std::mutex> lock, platform::SystemInfo* reader, bool fresh)
            : m_lock(std::move(lock)), m_reader(reader), m_fresh(fresh) {}
        std::unique_lock<std::mutex> m_lock;
        platform::SystemInfo* m_reader;
        bool m_fresh;
    };

    /// Takes the snapshot lock. The first call makes the reader, loaded.
    Access lock();

    /// The process-wide snapshot of this machine, created on first use and kept until exit.
    static SystemSnapshot& shared();

private:
    std::mutex m_mutex;
    Factory m_factory;
    std::unique_ptr<platform::SystemInfo> m_reader;
};

} // namespace lumivane::monitor
