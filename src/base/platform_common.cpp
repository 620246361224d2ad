/*
 * Holds the platform functions built only on the per-system primitives: UTF-8 path conversion,
 * environment lookups and the PATH search. It also holds the CPU accounting of ProcessTable, which
 * turns the raw per-process CPU times from sample_processes into percentages by comparing each
 * refresh with the one before.
 */
#include "base/platform.hpp"

#include "base/text.hpp"
#include <chrono>
#include <cstring>
#include <unordered_map>

namespace velk::platform {

// u8string gives the path's UTF-8 bytes, which are copied byte for byte into a plain string;
// from_utf8 does the reverse.
std::string to_utf8(const std::filesystem::path& path) {
    auto u8 = path.u8string();
    return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

std::filesystem::path from_utf8(const std::string& text) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::optional<std::string> non_empty_env(const std::string& name) {
    auto value = get_env(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

std::optional<std::filesystem::path> folder_from_env(const std::string& variable,
                                                     std::initializer_list<const char*> parts) {
    // An empty value names no folder: joined parts would be looked up
    // relative to the current folder, where anything may be planted.
    auto value = non_empty_env(variable);
    if (!value) return std::nullopt;
    std::filesystem::path path = from_utf8(*value);
    for (const char* part : parts) path /= part;
    return path;
}

bool target_exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::optional<std::filesystem::path> find_executable(const std::string& name) {
    if (name.empty()) return std::nullopt;
    auto path_value = get_env("PATH");
    if (!path_value) return std::nullopt;
    // A name without an extension is only tried with the PATHEXT ones, as
    // cmd.exe does: an extensionless "tool" beside "tool.cmd" is a shell script
    // that Windows cannot start.
    std::vector<std::string> extensions;
    // For "tool" with PATHEXT ".COM;.EXE", each PATH folder is tried as tool.COM, then tool.EXE. A
    // name that has any extension, or a missing PATHEXT, is tried as given.
    if (!from_utf8(name).has_extension()) {
        if (auto pathext = get_env("PATHEXT")) {
            for (auto& ext : text::split(*pathext, ';')) {
                if (!ext.empty()) extensions.push_back(ext);
            }
        }
    }
    if (extensions.empty()) extensions.push_back("");
    for (const auto& dir : text::split(*path_value, path_list_separator())) {
        // Empty PATH entries are skipped rather than read as the current folder.
        if (dir.empty()) continue;
        for (const auto& ext : extensions) {
            auto candidate = from_utf8(dir) / from_utf8(name + ext);
            if (is_executable_file(candidate)) return candidate;
        }
    }
    return std::nullopt;
}

struct ProcessTable::Impl {
    std::vector<ProcessEntry> entries;
    // cpu_times maps each pid to its CPU time at the last refresh. first stays true until the
    // first refresh, which has nothing to compare with.
    std::unordered_map<std::uint32_t, std::uint64_t> cpu_times;
    std::chrono::steady_clock::time_point sampled;
    bool first = true;
};

ProcessTable::ProcessTable() : m_impl(std::make_unique<Impl>()) {}
ProcessTable::~ProcessTable() = default;

const std::vector<ProcessEntry>& ProcessTable::refresh() {
    std::vector<detail::ProcessSample> samples = detail::sample_processes();
    auto now = std::chrono::steady_clock::now();
    double elapsed_ns = m_impl->first ? 0 : static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_impl->sampled).count());
    std::unordered_map<std::uint32_t, std::uint64_t> times;
    m_impl->entries.clear();
    m_impl->entries.reserve(samples.size());
    for (detail::ProcessSample& s : samples) {
        auto before = m_impl->cpu_times.find(s.entry.pid);
        // A pid not seen at the last refresh, or one whose CPU time is now lower than recorded,
        // keeps 0 rather than getting a negative share.
        if (elapsed_ns > 0 && before != m_impl->cpu_times.end() && s.cpu_time_ns >= before->second) {
            // Example: 50 ms of CPU over 100 ms elapsed gives 50, and 200 ms over the same 100 ms
            // gives 200.
            s.entry.cpu_percent = static_cast<double>(s.cpu_time_ns - before->second) * 100.0 / elapsed_ns;
        }
        times[s.entry.pid] = s.cpu_time_ns;
        m_impl->entries.push_back(std::move(s.entry));
    }
    // Replacing the map drops processes that have ended, so it holds only the pids of this
    // reading.
    m_impl->cpu_times = std::move(times);
    m_impl->sampled = now;
    m_impl->first = false;
    return m_impl->entries;
}

}  // namespace velk::platform
