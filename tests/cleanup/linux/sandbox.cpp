/*
 * Builds throwaway folder trees for the cleanup tests and controls what those tests see of the
 * machine: file ages, owners, environment variables and user rights. A Sandbox makes a fresh
 * temporary folder, resolves the names it is given below it and deletes the tree when it goes.
 * Creating or removing an entry refreshes the time of its folder, so tests build the tree first,
 * then set ages, and change owners or modes last. A guard object redirects the folder variables
 * for the whole process, and ScopedFolderEnv overrides them for one scope. Failed system calls
 * mostly throw, but tree removal ignores errors because it runs in destructors.
 */
#include "../sandbox.hpp"

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>

namespace lumivane::testing {

namespace {

// Used as user id and as group id, both for handing files over and for dropping rights.
constexpr uid_t kNobody = 65534;

std::filesystem::path make_temp_folder(const char* prefix) {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X in place, so the pattern has to
    // be a writable string, and it then holds the name of the new folder.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::system_category(), "mkdtemp");
    return pattern;
}

// Runs a program with an argument list and waits for it; tree removal is left to rm, which copes
// with trees deeper than the path limit and with folders we made unreadable.
void run_tool(std::vector<std::string> args) {
    // The pointers refer to the strings in args, which is held by value and so outlives the spawn.
    // The list must end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return;
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// An ordinary user must first regain access to folders a test has closed, or rm could not empty
// them; root needs no such step.
void remove_tree(const std::filesystem::path& path) {
    if (::geteuid() != 0)
        run_tool({"chmod", "-R", "u+rwx", path.string()});
    run_tool({"rm", "-rf", "--", path.string()});
}

// Sets access and change time to age seconds before now; a negative age gives a time in the
// future. The name is taken relative to dirfd, and a link is stamped itself, not its target.
void set_time(int dirfd, const char* name, seconds age) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec -= static_cast<time_t>(age.count());
    timespec times[2] = {now, now};
    if (::utimensat(dirfd, name, times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::system_error(errno, std::system_category(), std::string("utimensat ") + name);
}

// Before any test runs, choose the Windows layout, whose folders come from the six variables, and
// point those at folders that do not exist inside a fresh temporary folder, so that a cleanup run by
// mistake can never reach a real one: not a Windows folder, and not this machine's /tmp or /var/tmp,
// which a plain Linux start cleans. Tests of the Linux cleanups name their scratch folders to them.
struct FolderVariableGuard {
    // As a member it is made before the constructor body runs, which builds the variables' values
    // from it.
    std::filesystem::path decoy = make_temp_folder("lumivane-cleanup-env");
    FolderVariableGuard() {
        ::setenv("LUMIVANE_LAYOUT", "windows", 1);
        for (const char* name : kFolderVariables)
            ::setenv(name, (decoy / (std::string("unset-") + name)).c_str(), 1);
    }
    ~FolderVariableGuard() { remove_tree(decoy); }
};
// Built during static initialisation and destroyed at normal exit, which removes the decoy folder.
const FolderVariableGuard guard;

} // namespace

Sandbox::Sandbox() : m_root(make_temp_folder("lumivane-cleanup")) {}

Sandbox::~Sandbox() {
    remove_tree(m_root);
}

// The name must not begin with a slash: joining an absolute path would replace the sandbox folder
// and lead outside it.
std::filesystem::path Sandbox::operator/(std::string_view relative) const {
    return m_root / relative;
}

// Creates missing parent folders, whose times stay fresh. The age is set last because writing
// would reset it.
void Sandbox::file(std::string_view relative, std::size_t size, seconds age_ago) {
    auto path = m_root / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    age(relative, age_ago);
}

// Writes the first bytes for real, then extends the file to size with a hole that takes no disk
// space.
void Sandbox::sparse_file(std::string_view relative, std::uint64_t size, std::size_t written,
                          seconds age_ago) {
    file(relative, written, age_ago);
    if (::truncate((m_root / relative).c_str(), static_cast<off_t>(size)) != 0)
        throw std::system_error(errno, std::system_category(), "truncate");
    // truncate refreshed the time, so the age is set a second time.
    age(relative, age_ago);
}

void Sandbox::dir(std::string_view relative) {
    std::filesystem::create_directories(m_root / relative);
}

void Sandbox::symlink(std::string_view relative, const std::filesystem::path& target) {
    std::filesystem::create_symlink(target, m_root / relative);
}

void Sandbox::hard_link(std::string_view relative, std::string_view existing) {
    if (::link((m_root / existing).c_str(), (m_root / relative).c_str()) != 0)
        throw std::system_error(errno, std::system_category(), "link");
}

// Stops writing to the file, not its removal, which depends on the rights of its folder.
void Sandbox::make_read_only(std::string_view relative) {
    if (::chmod((m_root / relative).c_str(), 0444) != 0)
        throw std::system_error(errno, std::system_category(), "chmod");
}

// A file already at the new name is replaced in one step, so a test can swap an entry under a
// running walk.
void Sandbox::replace(std::string_view from, std::string_view to) {
    if (::rename((m_root / from).c_str(), (m_root / to).c_str()) != 0)
        throw std::system_error(errno, std::system_category(), "rename");
}

void Sandbox::age(std::string_view relative, seconds age_ago) {
    set_time(AT_FDCWD, (m_root / relative).c_str(), age_ago);
}

// Stamps the folders inside the given one, not that folder itself. Links are left out because
// is_directory follows them. Setting a time does not touch the parent, so the order is free.
void Sandbox::age_dirs_below(std::string_view relative, seconds age_ago) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root / relative))
        if (entry.is_directory() && !entry.is_symlink())
            set_time(AT_FDCWD, entry.path().c_str(), age_ago);
}

// Gives the entry and all below it to the unprivileged user, changing links themselves and not
// their targets. Without root rights it does nothing, as the test's user already owns the tree.
void Sandbox::hand_over(std::string_view relative) {
    if (::geteuid() != 0)
        return;
    ::chmod(m_root.c_str(), 0755); // mkdtemp made it private to root
    auto path = m_root / relative;
    ::lchown(path.c_str(), kNobody, kNobody);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
        ::lchown(entry.path().c_str(), kNobody, kNobody);
}

// Looks at the entry itself, so a link whose target is gone still exists.
bool Sandbox::exists(std::string_view relative) const {
    struct stat st {};
    return ::lstat((m_root / relative).c_str(), &st) == 0;
}

std::vector<std::string> Sandbox::names(std::string_view relative) const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(m_root / relative))
        out.push_back(entry.path().filename().string());
    // Directory order is not fixed, and tests compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
}

ScopedFolderEnv::ScopedFolderEnv(const std::map<std::string, std::string>& values) {
    for (const char* name : kFolderVariables) {
        const char* old = std::getenv(name);
        // nullopt records that the variable was unset, so the destructor removes it again instead
        // of leaving it empty. The value is copied because setenv may invalidate the pointer.
        m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        auto it = values.find(name);
        if (it == values.end())
            ::unsetenv(name);
        else
            ::setenv(name, it->second.c_str(), 1);
    }
    // The variables that name the folders no cleanup may take, set only when given.
    for (const auto& [name, value] : values) {
        if (m_saved.contains(name))
            continue;
        // A misspelt name in a test fails loudly instead of being ignored.
        if (name != "HOME" && name != "USERPROFILE" && name != "SystemRoot")
            throw std::logic_error("not a folder variable: " + name);
        const char* old = std::getenv(name.c_str());
        m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv(name.c_str(), value.c_str(), 1);
    }
}

ScopedFolderEnv::~ScopedFolderEnv() {
    for (const auto& [name, value] : m_saved) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

// Under root, runs fn in a forked child without root rights and returns its string through a pipe;
// otherwise calls it directly. Whatever else fn changes in memory is lost with the child.
std::string as_unprivileged(const std::function<std::string()>& fn) {
    if (::geteuid() != 0)
        return fn();
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::system_error(errno, std::system_category(), "pipe");
    const pid_t pid = ::fork();
    // The child leaves by _exit, so destructors of static objects do not run there and the guard's
    // folder stays for the parent.
    if (pid == 0) {
        ::close(fds[0]);
        std::string out = "could not drop root rights";
        // The user id goes last: once it is given up, the process may no longer change its groups.
        if (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0)
            out = fn();
        // write may take only part of the text, so it is repeated from where it stopped.
        for (std::size_t done = 0; done < out.size();) {
            const auto n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[4096];
    // Read to the end before waiting: a child with more output than the pipe holds would block,
    // and waiting first would hang both.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

// Makes depth nested folders named d, with numbered files in each but the last. Depth 3 and the
// prefix f give d/f1, d/d/f2 and an empty d/d/d. Each step works from an open folder, so the chain
// can grow beyond the path length limit.
void deep_chain(const std::filesystem::path& base, std::size_t depth, const std::vector<std::string>& files,
                seconds age) {
    const int base_fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base_fd < 0 || ::mkdirat(base_fd, "d", 0755) != 0)
        throw std::runtime_error("deep_chain: start");
    int fd = ::openat(base_fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(base_fd);
    for (std::size_t level = 1; fd >= 0; ++level) {
        if (level < depth) {
            for (const auto& prefix : files) {
                const std::string name = prefix + std::to_string(level);
                ::close(::openat(fd, name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
                set_time(fd, name.c_str(), age);
            }
            if (::mkdirat(fd, "d", 0755) != 0)
                throw std::runtime_error("deep_chain: mkdir");
        }
        // Set once nothing more is created in this level.
        set_time(fd, ".", age);
        // The child is opened before its parent is closed; -1 at the last level ends the loop.
        const int child = level < depth ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(fd);
        fd = child;
    }
}

} // namespace lumivane::testing
