/*
 * Implements the platform interface for Linux from POSIX calls and /proc. Text passes through as
 * the bytes the system gives, except where utf8::decode_lossy cleans it, and registry lookups
 * always answer none. sample_processes reads /proc/<pid>/stat and the exe link for each numeric
 * folder, and ProcessTable turns the CPU times it yields into percentages.
 */
#include "base/platform.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "base/error.hpp"
#include "base/utf8.hpp"

namespace velk::platform {

// Arguments are copied as given, with no conversion.
std::vector<std::string> command_line(int argc, char** argv) { return {argv, argv + argc}; }

void init_console() {}

std::optional<std::string> get_env(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

std::filesystem::path current_executable() {
    std::error_code ec;
    // /proc/self/exe is a link the kernel keeps to the running program's file; a failure to read
    // it becomes an IoError.
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw_io(ec);
    return path;
}

std::string to_utf8_lossy(const std::filesystem::path& path) { return utf8::decode_lossy(path.native()); }

std::optional<std::filesystem::path> profile_dir() {
    // A non-empty HOME wins; otherwise the user database entry for the real user id is used when
    // it names a folder.
    if (auto home = get_env("HOME"); home && !home->empty()) return from_utf8(*home);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) {
        return std::filesystem::path(pw->pw_dir);
    }
    return std::nullopt;
}

bool is_terminal(Stream stream) {
    int fd = stream == Stream::input ? STDIN_FILENO : stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO;
    return isatty(fd) == 1;
}

char path_list_separator() { return ':'; }

bool is_executable_file(const std::filesystem::path& path) {
    std::error_code ec;
    // access checks the execute right for the process's real user and group ids.
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

MachineFacts machine_facts() {
    MachineFacts facts;
    char host[256] = {};
    // Passing one byte less than the zeroed buffer keeps the name terminated even when it is cut
    // short.
    if (gethostname(host, sizeof(host) - 1) == 0 && host[0] != '\0') facts.host_name = host;

    // One "processor" line per logical CPU; the brand is the first block's
    // "model name" (absent on some architectures: an empty brand).
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        key.erase(key.find_last_not_of(" \t") + 1);
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        if (key == "processor") {
            ++facts.cpu_count;
            // A processor line makes the brand known but empty, so a system without model names
            // still reports a count with an empty brand.
            if (!facts.cpu_brand) facts.cpu_brand = std::string();
        } else if (key == "model name" && facts.cpu_count == 1 && facts.cpu_brand->empty()) {
            facts.cpu_brand = value;
        }
    }
    // Without a readable /proc/cpuinfo, the online CPU count is used, again with an empty brand.
    if (facts.cpu_count == 0) {
        long online = sysconf(_SC_NPROCESSORS_ONLN);
        if (online > 0) {
            facts.cpu_count = static_cast<std::uint64_t>(online);
            facts.cpu_brand = std::string();
        }
    }
    long pages = sysconf(_SC_PHYS_PAGES);
    long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && page_size > 0) {
        // Example: 2,000,000 pages of 4096 bytes give 8,192,000,000 bytes.
        facts.total_memory_bytes = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
    }
    return facts;
}

std::optional<std::string> local_machine_text(const std::string&, const std::string&) { return std::nullopt; }

std::optional<std::uint32_t> local_machine_dword(const std::string&, const std::string&) { return std::nullopt; }

std::vector<EnvironmentEntry> environment_block() {
    std::vector<EnvironmentEntry> out;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        // The search for "=" starts at index 1 so that a name beginning with "=" is kept; entries
        // without "=" after that point are skipped.
        size_t eq = text.find('=', 1);
        if (text.empty() || eq == std::string_view::npos) continue;
        out.push_back({utf8::decode_lossy(text.substr(0, eq)), utf8::decode_lossy(text.substr(eq + 1))});
    }
    return out;
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(getpid()); }

namespace detail {

std::vector<ProcessSample> sample_processes() {
    // Clock ticks per second and the page size are read once and reused for every sample.
    static const long ticks = sysconf(_SC_CLK_TCK);
    static const long page_size = sysconf(_SC_PAGE_SIZE);
    std::vector<ProcessSample> out;
    DIR* dir = opendir("/proc");
    if (dir == nullptr) return out;
    char buffer[1024];
    while (dirent* e = readdir(dir)) {
        char* end = nullptr;
        unsigned long pid = std::strtoul(e->d_name, &end, 10);
        // Only folders whose whole name is a decimal number that fits in 32 bits are taken as
        // processes.
        if (e->d_name[0] < '0' || e->d_name[0] > '9' || *end != '\0' || pid > UINT32_MAX) continue;
        std::string base = std::string("/proc/") + e->d_name;
        // A process that ended since the folder was read is simply not listed.
        int fd = open((base + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        // One read of at most 1023 bytes; a stat line longer than that is cut, and a line that
        // loses any of its first 22 fields is skipped.
        ssize_t n = read(fd, buffer, sizeof(buffer) - 1);
        close(fd);
        if (n <= 0) continue;
        std::string_view stat(buffer, static_cast<std::size_t>(n));
        // "pid (name) state ppid …": the name may hold blanks and parentheses.
        std::size_t open_paren = stat.find('('), close_paren = stat.rfind(')');
        if (open_paren == std::string_view::npos || close_paren == std::string_view::npos || close_paren < open_paren) continue;
        std::vector<std::string_view> fields;
        std::size_t pos = close_paren + 1;
        // fields[0] is the state after the name and fields[1] the parent pid; fields[11] and
        // fields[12] are the user and system ticks, and fields[21] the resident pages.
        while (pos < stat.size() && fields.size() < 22) {
            while (pos < stat.size() && stat[pos] == ' ') ++pos;
            std::size_t next = stat.find(' ', pos);
            if (next == std::string_view::npos) next = stat.size();
            if (next > pos) fields.push_back(stat.substr(pos, next - pos));
            pos = next;
        }
        if (fields.size() < 22) continue;
        auto number = [](std::string_view f) { return std::strtoull(std::string(f).c_str(), nullptr, 10); };
        ProcessSample s;
        s.entry.pid = static_cast<std::uint32_t>(pid);
        s.entry.name = std::string(stat.substr(open_paren + 1, close_paren - open_paren - 1));
        s.entry.parent_pid = static_cast<std::uint32_t>(number(fields[1]));
        s.entry.resident_bytes = number(fields[21]) * static_cast<std::uint64_t>(std::max(0L, page_size));
        // Example: 250 ticks at 100 per second give 2,500,000,000 ns.
        if (ticks > 0) s.cpu_time_ns = (number(fields[11]) + number(fields[12])) * 1000000000ull / static_cast<std::uint64_t>(ticks);
        char exe[4096];
        ssize_t len = readlink((base + "/exe").c_str(), exe, sizeof(exe));
        // readlink does not terminate the text. A length equal to the buffer may be cut off, so it
        // is dropped and executable stays empty, as it does for a link that cannot be read.
        if (len > 0 && static_cast<std::size_t>(len) < sizeof(exe)) s.entry.executable.assign(exe, static_cast<std::size_t>(len));
        out.push_back(std::move(s));
    }
    closedir(dir);
    return out;
}

}  // namespace detail

}  // namespace velk::platform
