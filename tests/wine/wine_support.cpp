/*
 * Starts Windows programs under Wine with an environment built once from a fixed base plus
 * required and optional host variables, so each launch sees the same settings plus a test's
 * additions. `run` is the common path: `velk` puts the program first and `run_on_terminal` wraps
 * the command in `script` to give it a pseudo terminal. The program paths and the profile folder
 * are worked out once per process and kept in function-local statics. The registry helpers also go
 * through `run`: `reg_query` parses what `reg` prints, and `RegValue` saves the old value before
 * setting a new one, then restores or deletes it.
 */
#include "wine/wine_support.hpp"

#include <cstdlib>
#include <stdexcept>

namespace velk::test::wine {
namespace {

namespace stdfs = std::filesystem;

// An unset variable and an empty one are both refused, so a misconfigured run fails at the first
// call instead of starting Wine with the host's defaults.
std::string required_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) {
        throw std::runtime_error(std::string(name) + " is not set: run this suite through scripts/test_windows.sh");
    }
    return value;
}

const Env& wine_settings() {
    // Built once, on first use, so later changes to the host environment are not seen; a missing
    // required name throws from whichever helper asks first.
    static const Env settings = [] {
        Env env{{"PATH", "/usr/bin:/bin"}, {"LANG", "C.UTF-8"}, {"NO_COLOR", "1"}};
        for (const char* name : {"WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES", "HOME", "XDG_CONFIG_HOME",
                                 "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            env[name] = required_env(name);
        }
        // Wine names its user after USER, or the account when it is unset.
        for (const char* name : {"USER", "XDG_STATE_HOME"}) {
            if (const char* value = std::getenv(name)) env[name] = value;
        }
        return env;
    }();
    return settings;
}

std::string without_line_end(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

void reg(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"reg"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = run(argv);
    if (r.status != 0) throw std::runtime_error("reg " + args.front() + " failed: " + r.err);
}

}  // namespace

ProcessResult run(const std::vector<std::string>& argv, const Env& extra, const std::optional<stdfs::path>& cwd) {
    Env env = wine_settings();
    // Extra entries overwrite base settings of the same name, so a test can replace PATH.
    for (const auto& [name, value] : extra) env[name] = value;
    std::vector<std::string> full{"wine"};
    full.insert(full.end(), argv.begin(), argv.end());
    return run_process(full, {std::move(env), cwd, ""});
}

ProcessResult run_on_terminal(const std::vector<std::string>& argv) {
    std::string line = "exec wine";
    // Each argument is quoted because `script` runs the line through a shell; `exec` makes wine
    // replace that shell, so `--return` passes back wine's own status.
    for (const auto& arg : argv) line += " " + shell_quote(arg);
    return run_process({"script", "--quiet", "--return", "--command", line, "/dev/null"},
                       {wine_settings(), std::nullopt, ""});
}

ProcessResult velk(const std::vector<std::string>& args, const Env& extra, const std::optional<stdfs::path>& cwd) {
    std::vector<std::string> argv{velk_exe().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, extra, cwd);
}

stdfs::path velk_exe() {
    static const stdfs::path exe = required_env("VELK_WIN_EXE");
    return exe;
}

stdfs::path fake_programs() {
    static const stdfs::path folder = required_env("VELK_WIN_FAKES");
    return folder;
}

stdfs::path test_program(const std::string& file) { return fake_programs().parent_path() / file; }

std::string windows_path(const stdfs::path& path) {
    // Example: /tmp/a/../v becomes Z:\tmp\v; a relative path is resolved against the test
    // process's working folder.
    std::string text = "Z:" + stdfs::absolute(path).lexically_normal().string();
    for (char& c : text) {
        if (c == '/') c = '\\';
    }
    return text;
}

stdfs::path profile_dir() {
    static const stdfs::path dir = [] {
        // The echoed line ends in a line end that is stripped before it reaches winepath;
        // `canonical` then requires the folder to exist.
        auto shown = run({"cmd", "/c", "echo %USERPROFILE%"});
        if (shown.status != 0) throw std::runtime_error("cmd /c echo %USERPROFILE% failed: " + shown.out + shown.err);
        auto unix_path = run({"winepath", "-u", without_line_end(shown.out)});
        if (unix_path.status != 0) throw std::runtime_error("winepath -u failed: " + unix_path.out + unix_path.err);
        return stdfs::canonical(without_line_end(unix_path.out));
    }();
    return dir;
}

std::optional<std::string> reg_query(const std::string& key, const std::string& name) {
    auto r = run({"reg", "query", key, "/v", name});
    if (r.status != 0) {
        // Only this text in reg's output tells an absent value apart from other failures.
        if ((r.out + r.err).find("Unable to find") != std::string::npos) return std::nullopt;
        throw std::runtime_error("reg query " + key + " /v " + name + " failed with status " +
                                 std::to_string(r.status) + ": " + r.out + r.err);
    }
    // "    NAME    REG_SZ    DATA", four blanks between the columns.
    const std::string marker = "    " + name + "    ";
    auto at = r.out.find(marker);
    if (at == std::string::npos) return std::nullopt;
    // The data starts after the second four-blank gap, so "    Foo    REG_SZ    bar" yields "bar";
    // with no gap before the line end, the data column is empty and an empty string is returned.
    auto type_end = r.out.find("    ", at + marker.size());
    auto line_end = r.out.find_first_of("\r\n", at);
    if (type_end == std::string::npos || type_end > line_end) return std::string();
    return r.out.substr(type_end + 4, line_end - type_end - 4);
}

// `m_before` is read before the add, and it depends on `m_key` and `m_name` being declared first
// so that they are already moved in.
RegValue::RegValue(std::string key, std::string name, const std::string& data)
    : m_key(std::move(key)), m_name(std::move(name)), m_before(reg_query(m_key, m_name)) {
    reg({"add", m_key, "/v", m_name, "/t", "REG_SZ", "/d", data, "/f"});
}

RegValue::~RegValue() {
    // Errors are swallowed because an exception leaving a destructor during stack unwinding would
    // terminate the test program.
    try {
        if (m_before) {
            reg({"add", m_key, "/v", m_name, "/t", "REG_SZ", "/d", *m_before, "/f"});
        } else {
            reg({"delete", m_key, "/v", m_name, "/f"});
        }
    } catch (const std::exception&) {
        // A prefix left changed only affects later runs of this suite.
    }
}

}  // namespace velk::test::wine
