// footprint PID...: the memory a group of processes takes together, each physical page counted once,
// however many of the group map it. PSS splits a page among every process on the machine that maps
// it, so the same program shows less when other programs share its libraries; this figure does not
// depend on what else runs. Prints each process's share (a page split among the group's processes
// that map it) and the total, in KiB. Needs the physical frame numbers in /proc/<pid>/pagemap, which
// the kernel shows to root only.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::uint64_t kPresent = 1ULL << 63;
constexpr std::uint64_t kFrameMask = (1ULL << 55) - 1;

// Closes the file descriptor it holds.
struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// The frames of every present page of one process; false when its maps cannot be read or the
// kernel hides the frame numbers.
bool frames_of(long pid, std::vector<std::uint64_t>& frames) {
    std::string base = "/proc/" + std::to_string(pid);
    std::ifstream maps(base + "/maps");
    Fd pagemap(::open((base + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC));
    if (!maps || pagemap.fd < 0)
        return false;
    auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    std::string line;
    bool any_present = false;
    while (std::getline(maps, line)) {
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        if (std::sscanf(line.c_str(), "%" SCNx64 "-%" SCNx64, &start, &end) != 2 ||
            line.find("[vsyscall]") != std::string::npos)
            continue;
        // Read in slices, so a large sparse mapping costs time, not memory.
        constexpr std::uint64_t kSlice = 64 * 1024;
        std::vector<std::uint64_t> entries;
        for (std::uint64_t first = start / page; first < end / page; first += kSlice) {
            entries.resize(std::min(kSlice, end / page - first));
            auto bytes = static_cast<ssize_t>(entries.size() * sizeof(std::uint64_t));
            if (::pread(pagemap.fd, entries.data(), static_cast<std::size_t>(bytes),
                        static_cast<off_t>(first * sizeof(std::uint64_t))) != bytes)
                break;
            for (auto entry : entries) {
                if ((entry & kPresent) == 0)
                    continue;
                any_present = true;
                if ((entry & kFrameMask) != 0)
                    frames.push_back(entry & kFrameMask);
            }
        }
    }
    return !any_present || !frames.empty();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: footprint PID...\n");
        return 2;
    }
    std::vector<std::vector<std::uint64_t>> frames(static_cast<std::size_t>(argc - 1));
    std::unordered_map<std::uint64_t, unsigned> mappers;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        long pid = std::strtol(argv[i + 1], nullptr, 10);
        if (!frames_of(pid, frames[i])) {
            std::fprintf(stderr,
                         "footprint: cannot read the pages of process %ld (frame numbers need root)\n", pid);
            return 1;
        }
        // A frame a process maps twice is still one page of the group.
        std::unordered_map<std::uint64_t, bool> own;
        for (auto frame : frames[i])
            if (!own[frame]) {
                own[frame] = true;
                ++mappers[frame];
            }
        frames[i].clear();
        for (const auto& [frame, _] : own)
            frames[i].push_back(frame);
    }
    auto kib = static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1024.0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        double share = 0;
        for (auto frame : frames[i])
            share += 1.0 / mappers[frame];
        std::printf("%s %.0f\n", argv[i + 1], share * kib);
    }
    std::printf("total %.0f\n", static_cast<double>(mappers.size()) * kib);
    return 0;
}
