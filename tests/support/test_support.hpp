#pragma once
// Helpers shared by the tests: temporary folders and running a program with
// a chosen environment, capturing both streams.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velk::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

struct ProcessResult {
    int status = -1;
    std::string out;
    std::string err;
};

struct RunOptions {
    // The child's whole environment; variables not listed are unset.
    std::map<std::string, std::string> env;
    std::optional<std::filesystem::path> cwd;
    std::string input;
    // Called with the child's process id once it runs, before its output is
    // read (a test that signals it).
    std::function<void(int pid)> on_started;
};

ProcessResult run_process(const std::vector<std::string>& argv, const RunOptions& options);

// The built velk binary.
std::string velk_binary();

// Runs the built velk binary with the arguments, the whole environment given
// and optionally a working folder.
ProcessResult run_velk(const std::vector<std::string>& args, std::map<std::string, std::string> env,
                       std::optional<std::filesystem::path> cwd = std::nullopt);

// Lays the three-snapshot history fixture (index and folders) into a velk directory.
void install_history_fixture(const std::filesystem::path& velk_dir);

// A minimal environment for running velk: HOME, PATH of /usr/bin:/bin, no colour.
std::map<std::string, std::string> base_env(const std::filesystem::path& home);

// The variable's value in `env`, none when it is not there: a stand-in for the
// process environment where code looks variables up.
std::optional<std::string> lookup(const std::map<std::string, std::string>& env, const std::string& name);

// The text as one word of a POSIX shell line, in single quotes.
inline std::string shell_quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// "program arg1 arg2 …", to name a command line in a failure message.
std::string joined(const std::string& program, const std::vector<std::string>& args);

void write_text(const std::filesystem::path& path, const std::string& text);
std::string read_text(const std::filesystem::path& path);

// The message of the velk error the call throws, or "(no error)".
std::string error_of(const std::function<void()>& call);

}  // namespace velk::test
