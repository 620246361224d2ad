// The runner on Windows (run under Wine in CI): batch files through cmd.exe,
// the PATHEXT lookup, the fallback lookup, exit codes as Windows reports
// them and the streams a detached child shares.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <random>

#include "base/error.hpp"
#include "base/platform.hpp"
#include "base/process.hpp"
#include "base/process_spawn.hpp"
#include "support/process_child_output.hpp"
#include "support/test_env.hpp"

namespace velk::process {
namespace {

namespace stdfs = std::filesystem;
using test::ScopedEnv;

const std::string k_child = VELK_PROCESS_CHILD;

class WinTempDir {
public:
    WinTempDir() {
        std::random_device random;
        m_path = stdfs::temp_directory_path() / ("velk-test-" + std::to_string(random()));
        stdfs::create_directories(m_path);
    }
    ~WinTempDir() {
        std::error_code ec;
        stdfs::remove_all(m_path, ec);
    }
    const stdfs::path& path() const { return m_path; }
    std::string text() const { return platform::to_utf8(m_path); }

private:
    stdfs::path m_path;
};

void write_file(const stdfs::path& path, const std::string& text) {
    stdfs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

using test::dumped;

std::string system_folder() { return platform::to_utf8(detail::command_interpreter().parent_path()); }

TEST(RunCommandWindows, BatchFileForwardsEveryArgumentIntact) {
    WinTempDir dir;
    auto forwarder = dir.path() / "forward.cmd";
    write_file(forwarder, "@\"" + k_child + "\" args %*\r\n");
    // "%" is left out here: Wine's cmd.exe expands "%" signs again in the
    // text that "%*" inserts, which Windows does not; the next test checks
    // "%" at the level where velk's quoting applies.
    const std::vector<std::string> args = {"&",     "|",     "<",      ">",     "^",         "!",
                                           "\"",    "a b",   "",       "  ",    "x\"y z",    "tail\\",
                                           "&|<>^!\"()@", "C:\\dir with space\\", "ünï", "^^\"&\"|"};
    auto output = run_command(platform::to_utf8(forwarder), args);
    EXPECT_EQ(output.code, 0) << output.stderr_text;
    EXPECT_EQ(output.stdout_text, dumped(args));
}

TEST(RunCommandWindows, CmdExeExpandsNothingInTheQuotedLine) {
    const std::vector<std::string> args = {"args", "%PATH%", "100%", "%", "%%", "%cd%", "%~dp0", "!PATH!",
                                           "a\"%PATH%\"b", "%PATH", "&%|%"};
    detail::Launch launch;
    launch.program = detail::command_interpreter();
    launch.args = {"/D", "/E:ON", "/V:OFF", "/C"};
    launch.verbatim_tail = cmd_command_line(k_child, args);
    auto raw = detail::spawn_and_collect(launch);
    EXPECT_EQ(raw.code, 0) << raw.err;
    EXPECT_EQ(raw.out, dumped(std::vector<std::string>(args.begin() + 1, args.end())) + "\n");
}

TEST(RunCommandWindows, ExitCodeOfTheBatchFileComesBack) {
    WinTempDir dir;
    auto forwarder = dir.path() / "Forward.BAT";
    write_file(forwarder, "@\"" + k_child + "\" %*\r\n");
    EXPECT_EQ(run_command(platform::to_utf8(forwarder), {"stdout", "hi", "exit", "7"}),
              (CommandOutput{"hi", "", 7}));
}

TEST(SpawnAndCollectWindows, BatchRouteKeepsPluginArgumentsIntact) {
    WinTempDir dir;
    auto forwarder = dir.path() / "plugin.cmd";
    write_file(forwarder, "@\"" + k_child + "\" stdin args %*\r\n");
    // "%" as in BatchFileForwardsEveryArgumentIntact: Wine's cmd.exe expands
    // it again inside "%*".
    const std::vector<std::string> args = {"&", "|", "^", "\"", "a b", "-x"};
    detail::Launch launch;
    launch.program = forwarder;
    launch.closed_input = true;
    detail::route_arguments(launch, args);
    EXPECT_EQ(launch.program, detail::command_interpreter());
    auto raw = detail::spawn_and_collect(launch);
    EXPECT_EQ(raw.code, 0) << raw.err;
    EXPECT_EQ(raw.out, "<>\n" + dumped(args) + "\n");
}

TEST(SpawnAndCollectWindows, AccessViolationStatusIsNegative) {
    detail::Launch launch;
    launch.program = platform::from_utf8(k_child);
    launch.closed_input = true;
    detail::route_arguments(launch, {"exit", "3221225477"});  // 0xC0000005
    EXPECT_EQ(detail::spawn_and_collect(launch).code, -1073741819);
}

TEST(RunCommandWindows, StatusesWithTheTopBitSetAreNegative) {
    // 0xC000013A, the status of a console program ended by Ctrl-C.
    EXPECT_EQ(run_command(k_child, {"exit", "3221225786"}).code, -1073741510);
}

TEST(RunCommandWindows, PathExtFindsBatchFilesAndSkipsExtensionlessScripts) {
    WinTempDir dir;
    write_file(dir.path() / "tool", "#!/bin/sh\necho shell script\n");  // as npm installs beside npm.cmd
    write_file(dir.path() / "tool.CMD", "@echo batch %*\r\n");
    ScopedEnv env{{"PATH", dir.text() + ";" + system_folder()}, {"PATHEXT", ".COM;.EXE;.BAT;.CMD"}};
    auto output = run_command("tool", {"x y"});
    EXPECT_EQ(output.stdout_text, "batch \"x y\"") << output.stderr_text;
}

// As scoop's shim under the user's profile is found.
stdfs::path g_shim;

TEST(RunCommandWindows, ABatchFileFromTheFallbackLookupRunsThroughCmdExe) {
    WinTempDir profile, empty;
    g_shim = profile.path() / "scoop" / "shims" / "scoop.cmd";
    write_file(g_shim, "@echo scoop shim %*\r\n");
    set_fallback_lookup([](const std::string& program) {
        return program == "scoop" ? std::vector<stdfs::path>{g_shim} : std::vector<stdfs::path>{};
    });
    ScopedEnv env{{"PATH", empty.text()}};
    EXPECT_EQ(run_command("scoop", {"export"}).stdout_text, "scoop shim \"export\"");
    set_fallback_lookup(nullptr);
}

TEST(RunCommandWindows, CmdExeComesFromTheSystemFolderOnly) {
    WinTempDir dir;
    // A planted cmd.exe in the current folder and first on PATH must not run.
    stdfs::copy_file(platform::from_utf8(k_child), dir.path() / "cmd.exe");
    write_file(dir.path() / "job.cmd", "@echo real cmd\r\n");
    ScopedEnv env{{"PATH", dir.text() + ";" + system_folder()}};
    auto previous = stdfs::current_path();
    stdfs::current_path(dir.path());
    CommandOutput output;
    EXPECT_NO_THROW(output = run_command(platform::to_utf8(dir.path() / "job.cmd"), {}));
    stdfs::current_path(previous);
    EXPECT_EQ(output.stdout_text, "real cmd");
}

TEST(RunCommandWindows, BareNameNotOnPathIsNeverTakenFromTheCurrentFolder) {
    WinTempDir dir, empty;
    stdfs::copy_file(platform::from_utf8(k_child), dir.path() / "velk-planted.exe");
    ScopedEnv env{{"PATH", empty.text()}};
    auto previous = stdfs::current_path();
    stdfs::current_path(dir.path());
    bool started = true;
    try {
        run_command("velk-planted", {"stdout", "planted"});
    } catch (const Error&) {
        started = false;
    }
    stdfs::current_path(previous);
    EXPECT_FALSE(started);
    // Programs of the system folders are still found without PATH.
    EXPECT_EQ(run_command("cmd", {"/C", "exit 4"}).code, 4);
}

TEST(RunCommandWindows, MissingProgramIsAStartFailure) {
    try {
        run_command("velk-no-such-program", {"x"});
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(error_chain(e).at(0), "failed to start `velk-no-such-program x`");
    }
}

// This process's standard handles for the object's lifetime.
class StdHandles {
public:
    StdHandles(HANDLE in, HANDLE out, HANDLE err) {
        SetStdHandle(STD_INPUT_HANDLE, in);
        SetStdHandle(STD_OUTPUT_HANDLE, out);
        SetStdHandle(STD_ERROR_HANDLE, err);
    }
    ~StdHandles() {
        SetStdHandle(STD_INPUT_HANDLE, m_in);
        SetStdHandle(STD_OUTPUT_HANDLE, m_out);
        SetStdHandle(STD_ERROR_HANDLE, m_err);
    }
    StdHandles(const StdHandles&) = delete;
    StdHandles& operator=(const StdHandles&) = delete;

private:
    HANDLE m_in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE m_out = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE m_err = GetStdHandle(STD_ERROR_HANDLE);
};

// A handle this process does not let children inherit.
HANDLE open_private(const stdfs::path& path, DWORD access, DWORD disposition) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition, 0, nullptr);
}

// The detached child runs on its own: the file's text once it holds `length`
// bytes, or what it holds when the bound is up.
std::string text_once_written(const stdfs::path& path, std::size_t length) {
    for (int i = 0; i < 400; ++i) {
        std::error_code ec;
        if (stdfs::file_size(path, ec) >= length && !ec) break;
        Sleep(50);
    }
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Wine hands every child its starter's standard handles whatever it is asked,
// so there this holds only that the copies and the handle list start the
// child with working streams; Windows passes none unless asked.
TEST(SpawnDetachedWindows, TheChildWritesToTheStreamsThisProcessHas) {
    struct Case {
        const char* name;
        bool input;        // standard input from a file, or none at all
        bool one_handle;   // standard error the same handle as standard output
        std::vector<std::string> steps;
        std::string out, err;
    };
    const Case cases[] = {
        {"separate files, no input", false, false, {"stdout", "to-out", "stderr", "to-err"}, "to-out", "to-err"},
        {"one handle for both, input from a file", true, true, {"stdin", "stderr", "to-err"},
         "<" + test::hex("typed") + ">\nto-err", ""},
    };
    for (const auto& c : cases) {
        WinTempDir dir;
        write_file(dir.path() / "in.txt", "typed");
        HANDLE in = c.input ? open_private(dir.path() / "in.txt", GENERIC_READ, OPEN_EXISTING) : nullptr;
        HANDLE out = open_private(dir.path() / "out.txt", GENERIC_WRITE, CREATE_ALWAYS);
        HANDLE err = c.one_handle ? out : open_private(dir.path() / "err.txt", GENERIC_WRITE, CREATE_ALWAYS);
        ASSERT_NE(out, INVALID_HANDLE_VALUE) << c.name;
        ASSERT_NE(err, INVALID_HANDLE_VALUE) << c.name;
        {
            StdHandles shared(in, out, err);
            detail::Launch launch;
            launch.program = platform::from_utf8(k_child);
            launch.args = c.steps;
            EXPECT_NO_THROW(detail::spawn_detached(launch)) << c.name;
        }
        EXPECT_EQ(text_once_written(dir.path() / "out.txt", c.out.size()), c.out) << c.name;
        if (!c.one_handle) {
            EXPECT_EQ(text_once_written(dir.path() / "err.txt", c.err.size()), c.err) << c.name;
        }
        for (HANDLE h : {in, out, c.one_handle ? nullptr : err}) {
            if (h) CloseHandle(h);
        }
    }
}

}  // namespace
}  // namespace velk::process
