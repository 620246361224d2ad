/*
 * Tests, Windows only, of starting programs without waiting for them. process::start_detached,
 * spawn_detached and spawn_command each launch the helper VELK_PROCESS_CHILD. The helper writes a
 * report file, and report_of polls for that file and reads it line by line. As the checks read it,
 * the report holds the working folder, then the VELK_PROBE value, then each argument in bracketed
 * hex, so blanks, quotes, empty words and cmd.exe special characters compare exactly. Each test
 * makes its own Folder, and the folder is removed when the test ends.
 */
#include "integrations/launch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "base/error.hpp"
#include "base/process.hpp"
#include "support/process_child_output.hpp"
#include "support/test_env.hpp"

namespace velk::launch {
namespace {

namespace stdfs = std::filesystem;

// Gives each argument the bracketed hex form the report uses, so blanks, quotes and empty words
// compare exactly.
std::string hex(const std::string& text) { return "[" + test::hex(text) + "]"; }

// A fresh folder, removed at the end.
struct Folder {
    stdfs::path path = stdfs::temp_directory_path() / ("velk-launch-" + std::to_string(std::random_device{}()));
    Folder() { stdfs::create_directories(path); }
    ~Folder() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing if removal fails.
        stdfs::remove_all(path, ec);
    }
};

// The child runs on its own; wait until it has written its report.
std::vector<std::string> report_of(const stdfs::path& file) {
    // Polls up to 400 times at 50 ms, about 20 seconds, then reads whatever is there. A file that
    // never appears gives no lines, and the callers' size checks then fail.
    for (int i = 0; i < 400 && !stdfs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(LaunchWin, StartsAProgramByPathAndReportsAMissingOne) {
    // Starting by full path must not throw, even though the child is never waited for.
    EXPECT_NO_THROW(process::start_detached(VELK_PROCESS_CHILD, {"exit", "0"}));
    try {
        process::start_detached("velk-missing-program", {});
        FAIL() << "a missing program started";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code().value(), 2);  // ERROR_FILE_NOT_FOUND
    }
}

// The runner's detached start: a bare name found on PATH as run_command finds
// it, the arguments intact, and the call back before the child has finished.
TEST(LaunchWin, DetachedStartReturnsWhileTheChildRuns) {
    Folder dir;
    const stdfs::path file = dir.path / "late.txt";
    // PATH holds only the child's folder, so the bare name velk_process_child can be found nowhere
    // else.
    test::ScopedEnv env{{"PATH", stdfs::path(VELK_PROCESS_CHILD).parent_path().string()}};
    // The child sleeps before writing its report, so the file is still missing right after
    // start_detached returns unless the start waited.
    process::start_detached("velk_process_child", {"sleep", "3000", "report", file.string(), "a b", "q\"x"});
    EXPECT_FALSE(stdfs::exists(file)) << "the start waited for the child";
    const auto lines = report_of(file);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], hex("a b"));
    EXPECT_EQ(lines[3], hex("q\"x"));
}

TEST(LaunchWin, DetachedChildGetsItsFolderEnvironmentAndArguments) {
    Folder dir;
    test::ScopedEnv env{{"VELK_PROBE", "inherited"}};
    const stdfs::path file = dir.path / "report.txt";
    // The overriding variable differs from the inherited VELK_PROBE only in letter case. The empty
    // third argument checks that an empty word survives as an argument of its own.
    const std::uint32_t pid = spawn_detached(VELK_PROCESS_CHILD, {"report", file.string(), "a b", "", "q\"x"},
                                             dir.path.string(), {{"velk_probe", "from profile"}});
    // A zero pid here would mean spawn_detached returned without a started child.
    EXPECT_NE(pid, 0u);
    const auto lines = report_of(file);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(stdfs::path(lines[0]), dir.path);
    EXPECT_EQ(lines[1], "from profile");  // replaced although its name differs in case
    EXPECT_EQ(lines[2], hex("a b"));
    EXPECT_EQ(lines[3], hex(""));
    EXPECT_EQ(lines[4], hex("q\"x"));
}

TEST(LaunchWin, StartLineKeepsSpecialCharactersIntact) {
    Folder dir;
    const stdfs::path file = dir.path / "start.txt";
    const std::vector<std::string> words{"& % | < >", "", "a b", "%PATH%", "^!"};
    // cmd.exe /C start takes the empty word as the window title. /MIN and /D set the window state
    // and the child's folder. The words after the report file hold cmd metacharacters that must
    // arrive unchanged.
    std::vector<std::string> args{"/C", "start", "", "/MIN", "/D", dir.path.string(), VELK_PROCESS_CHILD,
                                  "report", file.string()};
    args.insert(args.end(), words.begin(), words.end());
    spawn_command("cmd.exe", args, {});
    const auto lines = report_of(file);
    // Two leading report lines, folder and probe value, then exactly one line per word, so no word
    // was split or dropped.
    ASSERT_EQ(lines.size(), 2 + words.size());
    EXPECT_EQ(stdfs::path(lines[0]), dir.path);
    for (std::size_t i = 0; i < words.size(); ++i) EXPECT_EQ(lines[2 + i], hex(words[i])) << words[i];
}

TEST(LaunchWin, SpawnErrorNamesTheProgram) {
    try {
        spawn_detached("C:\\velk\\missing.exe", {}, std::nullopt, {});
        FAIL() << "a missing program started";
    } catch (const std::exception& e) {
        // The first message of the error chain names the program exactly as it was passed,
        // backslashes included.
        EXPECT_EQ(error_chain(e).front(), "failed to spawn `C:\\velk\\missing.exe`");
    }
}

}  // namespace
}  // namespace velk::launch
