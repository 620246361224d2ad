/*
 * Answers the platform queries with POSIX calls. Arguments pass through unchanged and the
 * environment comes from getenv and environ. The executable path comes from /proc/self/exe, and
 * the profile folder from HOME or the password database. Machine facts come from gethostname,
 * /proc/cpuinfo and sysconf. The registry reads always return none.
 */
#include "integrations/platform.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>

#include "utils/utf8.hpp"

namespace velk::platform {

std::vector<std::string> command_line(int argc, char** argv) { return {argv, argv + argc}; }

void init_console() {}

std::optional<std::string> get_env(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

std::optional<std::filesystem::path> current_executable() {
    std::error_code ec;
    // Where /proc is not mounted the link cannot be read, and the result is none.
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return path;
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

std::optional<std::filesystem::path> profile_dir() {
    // A set, non-empty HOME wins; otherwise the password entry of the real user id is used, and an
    // empty pw_dir counts as none.
    if (auto home = get_env("HOME"); home && !home->empty()) return from_utf8(*home);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) {
        return std::filesystem::path(pw->pw_dir);
    }
    return std::nullopt;
}

bool is_terminal(Stream stream) {
    // Any stream other than input or output is taken as standard error.
    int fd = stream == Stream::input ? STDIN_FILENO : stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO;
    return isatty(fd) == 1;
}

char path_list_separator() { return ':'; }

bool is_executable_file(const std::filesystem::path& path) {
    std::error_code ec;
    // Both checks are needed: access with X_OK alone would also accept a searchable directory.
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

MachineFacts machine_facts() {
    MachineFacts facts;
    char host[256] = {};
    // The buffer starts zeroed and one byte is held back, so the name stays terminated even when
    // gethostname truncates it.
    if (gethostname(host, sizeof(host) - 1) == 0 && host[0] != '\0') facts.host_name = host;

    // One "processor" line per logical CPU; the brand is the first block's
    // "model name" (absent on some architectures: an empty brand).
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        // Keys are padded with tabs before the colon, so "model name\t: Foo" reads as key "model
        // name" and value "Foo".
        key.erase(key.find_last_not_of(" \t") + 1);
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        if (key == "processor") {
            ++facts.cpu_count;
            // The first "processor" line turns the brand into an empty string. The brand is then
            // taken only while the count is 1 and it is still empty, which means once and only
            // from the first block.
            if (!facts.cpu_brand) facts.cpu_brand = std::string();
        } else if (key == "model name" && facts.cpu_count == 1 && facts.cpu_brand->empty()) {
            facts.cpu_brand = value;
        }
    }
    // When cpuinfo cannot be read or lists no processors, the online count is used with an empty
    // brand.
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
        // The product is taken in 64 bits, so 4,000,000 pages of 4096 bytes give 16,384,000,000
        // bytes; the value stays unset when sysconf fails.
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
        // The search starts at index 1, so a name beginning with '=' keeps it; an entry with no
        // later '=' is skipped.
        size_t eq = text.find('=', 1);
        if (text.empty() || eq == std::string_view::npos) continue;
        out.push_back({utf8::decode_lossy(text.substr(0, eq)), utf8::decode_lossy(text.substr(eq + 1))});
    }
    return out;
}

}  // namespace velk::platform
