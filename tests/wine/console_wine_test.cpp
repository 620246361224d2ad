// The console as velk.exe leaves it, under Wine on a terminal (Wine gives a
// console to a program run on one only). A parent, velk_console_child.exe
// "around", puts its console on page 437 without VT output, runs a program on
// it and reads the page and the modes again once it has ended: velk.exe
// returning, refusing its arguments and failing, and a program that changes
// the console as velk does and then calls exit() or is ended by the console
// control handler in a full-screen view, all leave the console as they found
// it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.hpp"
#include "wine/wine_support.hpp"

namespace velk::test {
namespace {

// Wine's default handler ends the process with 0 (Windows with
// STATUS_CONTROL_C_EXIT); the program itself never ends with 0.
constexpr unsigned long k_ended_by_interrupt = 0;

struct Around {
    std::string before, after;
    unsigned long code = 0;
    std::string terminal;  // what the terminal showed meanwhile
};

struct WineConsole : ::testing::Test {
    TempDir root;

    Around around(const std::vector<std::string>& program) {
        const auto report = root / "around.txt";
        std::filesystem::remove(report);
        std::vector<std::string> argv{wine::test_program("velk_console_child.exe").string(), "around",
                                      wine::windows_path(report)};
        argv.insert(argv.end(), program.begin(), program.end());
        auto run = wine::run_on_terminal(argv);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        Around seen;
        seen.terminal = run.out;
        const std::string text = read_text(report);
        auto field = [&](const std::string& name) {
            auto at = text.find(name + ": ");
            if (at == std::string::npos) return std::string();
            at += name.size() + 2;
            return text.substr(at, text.find('\n', at) - at);
        };
        seen.before = field("before");
        seen.after = field("after");
        const std::string code = field("code");
        seen.code = code.empty() ? 0xFFFFFFFF : std::stoul(code);
        return seen;
    }

    std::string console_child() { return wine::windows_path(wine::test_program("velk_console_child.exe")); }
};

TEST_F(WineConsole, TheConsoleIsAsItWasHoweverTheProgramEnds) {
    const std::string velk = wine::windows_path(wine::velk_exe());
    struct Case {
        const char* name;
        std::vector<std::string> program;
        unsigned long code;
    };
    const Case cases[] = {
        {"velk returns", {velk, "--version"}, 0},
        {"velk refuses its arguments", {velk, "frobnicate"}, 2},
        {"velk fails", {velk, "--velk-dir", wine::windows_path(root / "vault"), "batmode", "show", "missing"}, 1},
        {"exit()", {console_child(), "exit"}, 3},
        {"an interrupt in a full-screen view", {console_child(), "view-interrupt"}, k_ended_by_interrupt},
    };
    for (const auto& c : cases) {
        const Around seen = around(c.program);
        EXPECT_EQ(seen.code, c.code) << c.name << "\n" << seen.terminal;
        EXPECT_TRUE(seen.before.starts_with("page 437, output mode 3, ")) << c.name << ": " << seen.before;
        EXPECT_EQ(seen.after, seen.before) << c.name;
    }
}

TEST_F(WineConsole, AnInterruptInAFullScreenViewLeavesTheAlternateScreen) {
    const Around seen = around({console_child(), "view-interrupt"});
    const auto entered = seen.terminal.rfind("\x1b[?1049h");
    ASSERT_NE(entered, std::string::npos) << seen.terminal;
    EXPECT_NE(seen.terminal.find("\x1b[?1049l", entered), std::string::npos) << seen.terminal;
}

}  // namespace
}  // namespace velk::test
