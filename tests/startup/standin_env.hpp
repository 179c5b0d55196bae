#pragma once
// A test's own little machine: the stand-in tools' state, APPDATA and PROGRAMDATA all in a fresh
// folder, and a runner that starts the stand-ins built beside the tests.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "runner/tool_runner.hpp"
#include "temp_dir.hpp"

namespace lumivane::testkit {

/// Sets or unsets environment variables for one scope and puts the old values back afterwards.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        for (const auto& [name, old] : m_saved) {
            if (old)
                ::setenv(name.c_str(), old->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const std::string& value) {
        save(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        save(name);
        ::unsetenv(name.c_str());
    }

private:
    void save(const std::string& name) {
        if (m_saved.contains(name))
            return;
        const char* old = std::getenv(name.c_str());
        m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> m_saved;
};

inline const char* const kUserRun = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline const char* const kMachineRun = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline const char* const kUserStore = "HKCU\\Software\\LumiVane\\StartupDisabled";
inline const char* const kMachineStore = "HKLM\\Software\\LumiVane\\StartupDisabled";

class StandinMachine {
public:
    StandinMachine() : m_runner(LUMIVANE_BINARY_DIR) {
        // The Windows layout on Linux: the stand-in `reg` and the Startup folders under APPDATA.
        m_env.set("LUMIVANE_LAYOUT", "windows");
        m_env.set("LUMIVANE_STANDIN_DIR", (m_root.path() / "standin").string());
        m_env.set("APPDATA", (m_root.path() / "AppData" / "Roaming").string());
        m_env.set("PROGRAMDATA", (m_root.path() / "ProgramData").string());
        std::filesystem::create_directories(user_folder());
        std::filesystem::create_directories(machine_folder());
    }

    ToolRunner& runner() { return m_runner; }
    ScopedEnv& env() { return m_env; }
    const std::filesystem::path& root() const { return m_root.path(); }

    std::filesystem::path user_folder() const {
        return startup_folder(m_root.path() / "AppData" / "Roaming");
    }
    std::filesystem::path machine_folder() const { return startup_folder(m_root.path() / "ProgramData"); }

    /// Writes a registry value through the stand-in, as any program would.
    void reg_add(const std::string& key, const std::string& name, const std::string& data,
                 const std::string& type = "REG_SZ") {
        auto run = m_runner.run_tool_waited("reg", {"add", key, "/v", name, "/t", type, "/d", data, "/f"});
        ASSERT_TRUE(run && run->succeeded()) << "reg add " << key << " " << name;
    }

    /// The query output of one value, or nothing when the tool says it is not there.
    std::optional<std::string> reg_query(const std::string& key, const std::string& name) {
        auto run = m_runner.run_tool_captured("reg", {"query", key, "/v", name});
        if (!run || !run->succeeded())
            return std::nullopt;
        return run->output;
    }

    static void touch(const std::filesystem::path& path, const std::string& content = "x") {
        std::ofstream(path, std::ios::binary) << content;
    }

    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    static std::filesystem::path startup_folder(const std::filesystem::path& base) {
        return base / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup";
    }

    TempDir m_root;
    ScopedEnv m_env;
    ProcessToolRunner m_runner;
};

} // namespace lumivane::testkit
