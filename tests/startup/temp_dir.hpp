/*
 * Names a folder under the system's temporary directory by process id and a running counter, so
 * neither parallel test processes nor objects within one process share it.
 */
#pragma once
// A fresh folder for one test, removed with everything in it afterwards.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace lumivane::testkit {

class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        m_path = std::filesystem::temp_directory_path() /
                 ("lumivane-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Process ids get reused, so an earlier run may have left this folder behind.
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace lumivane::testkit
