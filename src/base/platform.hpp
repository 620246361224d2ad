#pragma once
// The narrow interface to the operating system. platform_win.cpp is the real
// Windows side; platform_posix.cpp is the Linux stand-in, real where POSIX has
// the same thing.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velk::platform {

enum class Stream { input, output, error };

// The process's arguments as UTF-8, the program path first.
std::vector<std::string> command_line(int argc, char** argv);

// Makes the console accept UTF-8 and VT escape sequences until the process
// ends; the console gets back what it had then. Never fails.
void init_console();

// A process environment variable as UTF-8; none when unset.
std::optional<std::string> get_env(const std::string& name);

// The running program's own file; velk::Error with the system's reason when
// it cannot tell.
std::filesystem::path current_executable();

// get_env, with an empty value counted as unset.
std::optional<std::string> non_empty_env(const std::string& name);

// The folder an environment variable names, joined with the parts; none when
// the variable is unset or empty.
std::optional<std::filesystem::path> folder_from_env(const std::string& variable,
                                                     std::initializer_list<const char*> parts = {});

// The current user's profile folder, none when the system has none.
std::optional<std::filesystem::path> profile_dir();

// Whether the stream is a terminal: a console or tty, and on Windows also the
// pseudo-terminal pipe of an MSYS or Cygwin terminal.
bool is_terminal(Stream stream);

// The separator of PATH-like lists: ';' on Windows, ':' elsewhere.
char path_list_separator();

// Looks a program up on the PATH of the process the way the shell would,
// trying the PATHEXT extensions for a name without one. Never starts it.
std::optional<std::filesystem::path> find_executable(const std::string& name);

// A regular file the current user may run; on Windows any regular file.
bool is_executable_file(const std::filesystem::path& path);

// Whether something exists where the path leads, links followed (a dangling
// link leads nowhere). Never fails.
bool target_exists(const std::filesystem::path& path);

// Conversions between paths and UTF-8 text, lossless on both systems.
std::string to_utf8(const std::filesystem::path& path);
std::filesystem::path from_utf8(const std::string& text);
// The path as UTF-8 text with what is not valid Unicode shown as U+FFFD.
std::string to_utf8_lossy(const std::filesystem::path& path);

// The host facts a capture records, from one sample. What the system cannot
// tell stays empty: no host name, no CPU listed (count 0, no brand).
struct MachineFacts {
    std::optional<std::string> host_name;
    std::optional<std::string> cpu_brand;  // of the first logical CPU
    std::uint64_t cpu_count = 0;           // logical CPUs
    std::uint64_t total_memory_bytes = 0;
};
MachineFacts machine_facts();

// A text (REG_SZ) or 32-bit (REG_DWORD) value of a key under
// HKEY_LOCAL_MACHINE; none when it cannot be read. The stand-in has no
// registry and always answers none.
std::optional<std::string> local_machine_text(const std::string& key, const std::string& value);
std::optional<std::uint32_t> local_machine_dword(const std::string& key, const std::string& value);

// The process environment block in its own order, names and values as UTF-8
// with invalid sequences replaced. A name may begin with "=" (the Windows
// block holds the per-drive folders that way).
struct EnvironmentEntry {
    std::string name;
    std::string value;
};
std::vector<EnvironmentEntry> environment_block();

// This process's id.
std::uint32_t current_process_id();

// One process of the system's process table.
struct ProcessEntry {
    std::uint32_t pid = 0;
    std::uint32_t parent_pid = 0;  // 0 when the system does not tell
    std::string name;              // as the table gives it ("code.exe" on Windows)
    std::string executable;        // full path; empty when not readable (another user's process)
    std::uint64_t resident_bytes = 0;
    // Of one CPU, since the previous refresh of the same table (0 on the
    // first): above 100 for a process busy on several cores.
    double cpu_percent = 0;
};

// The process table, read again at every refresh; it remembers each
// process's CPU time between refreshes to tell its CPU use.
class ProcessTable {
public:
    ProcessTable();
    ~ProcessTable();
    ProcessTable(const ProcessTable&) = delete;
    ProcessTable& operator=(const ProcessTable&) = delete;

    // The processes now, in the system's order.
    const std::vector<ProcessEntry>& refresh();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

namespace detail {
// One reading of a process: its entry without CPU use, and its CPU time so far.
struct ProcessSample {
    ProcessEntry entry;
    std::uint64_t cpu_time_ns = 0;
};
std::vector<ProcessSample> sample_processes();
}  // namespace detail

}  // namespace velk::platform
