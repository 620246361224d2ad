// The runner on either system, against a small child program of our own.
#include "base/process.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/error_chain.hpp"

#include <array>
#include <atomic>
#include <functional>
#include <chrono>
#include <future>
#include <thread>

#include "base/error.hpp"
#include "base/platform.hpp"
#include "base/process_spawn.hpp"
#include "support/process_child_output.hpp"

namespace velk::process {
namespace {

using ::testing::ElementsAre;

const std::string k_child = VELK_PROCESS_CHILD;

using test::dumped;
using test::hex;
using test::chain_of;

TEST(RunCommand, DrainsBothStreamsWhenStandardErrorFillsFirst) {
    constexpr size_t size = 4 << 20;  // far beyond any pipe buffer
    auto output = run_command(k_child, {"err", std::to_string(size), "out", std::to_string(size)});
    EXPECT_EQ(output.code, 0);
    EXPECT_EQ(output.stderr_text, std::string(size, 'e'));
    EXPECT_EQ(output.stdout_text, std::string(size, 'o'));
}

TEST(RunCommand, DecodesLossilyAndTrimsUnicodeWhiteSpace) {
    struct Case {
        std::string written, expected;
    };
    const Case cases[] = {
        {"  first\r\n second \r\n", "first\r\n second"},
        {"\t\n\n", ""},
        {"\xC2\xA0\xE3\x80\x80wide\xE2\x80\x83", "wide"},  // no-break, ideographic and em spaces
        {"\xEF\xBB\xBFkeep", "\xEF\xBB\xBFkeep"},            // a byte-order mark is not white space
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xE2\x82 x", "\xEF\xBF\xBD x"},  // a cut-short sequence is one replacement
        {" \xC0\xAF ", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        auto output = run_command(k_child, {"hex", hex(c.written)});
        EXPECT_EQ(output.stdout_text, c.expected) << hex(c.written);
    }
}

TEST(RunCommand, ReturnsTheExitCode) {
    for (int code : {0, 1, 3, 255}) {
        EXPECT_EQ(run_command(k_child, {"exit", std::to_string(code)}).code, code);
    }
}

TEST(RunCommand, PassesEveryArgumentUnchanged) {
    const std::vector<std::string> args = {"",        "plain", "two words", "tab\there", "quote\"inside", "\"",
                                           "tail\\",  "\\\"",  "a\\\\b",    "&|<>^%!",  "%PATH%",       "ünï©ødé",
                                           "  lead", "trail  "};
    std::vector<std::string> argv = {"args"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto output = run_command(k_child, argv);
    EXPECT_EQ(output.stdout_text, dumped(args));
}

// What a plugin run starts: the program by its path, the arguments raw and
// standard input already at its end.
TEST(SpawnAndCollect, ClosedInputAndRawArguments) {
    const std::vector<std::string> args = {"two words", "--flag", "-x", "& | % ^ \"", ""};
    detail::Launch launch;
    launch.program = platform::from_utf8(k_child);
    launch.closed_input = true;
    std::vector<std::string> argv = {"stdout", " untrimmed ", "stdin", "args"};
    argv.insert(argv.end(), args.begin(), args.end());
    detail::route_arguments(launch, argv);
    auto raw = detail::spawn_and_collect(launch);
    EXPECT_EQ(raw.code, 0) << raw.err;
    EXPECT_EQ(raw.out, " untrimmed <>\n" + dumped(args) + "\n");
}

TEST(RunCommand, StartFailureNamesTheCommandAsGiven) {
    std::string missing = platform::to_utf8(std::filesystem::temp_directory_path() / "velk-absent-folder" / "missing");
    auto chain = chain_of([&] { run_command(missing, {"a", "b c"}); });
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0], "failed to start `" + missing + " a b c`");
    EXPECT_FALSE(chain[1].empty());

    chain = chain_of([&] { run_command(missing, {}); });
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain[0], "failed to start `" + missing + "`");
}

TEST(RunChecked, NonZeroExitBecomesCommandFailed) {
    try {
        run_checked(k_child, {"stdout", "dropped", "stderr", "  bad thing\n", "exit", "3"});
        FAIL() << "no error";
    } catch (const CommandFailed& e) {
        std::string command = k_child + " stdout dropped stderr   bad thing\n exit 3";
        EXPECT_EQ(e.command(), command);
        EXPECT_EQ(e.code(), 3);
        EXPECT_EQ(e.stderr_text(), "bad thing");
        EXPECT_EQ(std::string(e.what()), "command `" + command + "` failed with exit code 3: bad thing");
    }
}

TEST(RunChecked, WarningsOnStandardErrorAreNotFailures) {
    auto output = run_checked(k_child, {"stdout", "ok", "stderr", "warning", "exit", "0"});
    EXPECT_EQ(output, (CommandOutput{"ok", "warning", 0}));
}

TEST(RunChecked, CommandTextWithoutArgumentsEndsInABlank) {
    try {
        run_checked(k_child, {});  // the child exits with 2 when given nothing to do
        FAIL() << "no error";
    } catch (const CommandFailed& e) {
        EXPECT_EQ(e.command(), k_child + " ");
        EXPECT_EQ(e.code(), 2);
    }
}

// A child's pipe must not leak into a sibling started at the same moment on
// another thread: the fast child's output would then stay open until the
// slow sibling exits.
TEST(RunCommand, FastChildReturnsWhileSlowSiblingsStillRun) {
    using clock = std::chrono::steady_clock;
    std::atomic<bool> stop{false};
    std::vector<std::future<void>> slow;
    for (int i = 0; i < 3; ++i) {
        slow.push_back(std::async(std::launch::async, [&] {
            while (!stop) run_command(k_child, {"sleep", "3000"});
        }));
    }
    auto worst = clock::duration::zero();
    auto deadline = clock::now() + std::chrono::milliseconds(1500);
    // Enough starts to meet the siblings' starts, however slow a loaded
    // machine makes each one: a leaked pipe shows as one run that waits out
    // a sibling's whole sleep.
    int runs = 0;
    while (clock::now() < deadline || runs < 10) {
        auto start = clock::now();
        auto output = run_command(k_child, {"stdout", "fast"});
        worst = std::max(worst, clock::now() - start);
        EXPECT_EQ(output.stdout_text, "fast");
        ++runs;
    }
    stop = true;
    for (auto& f : slow) f.get();
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(worst).count(), 1500);
}

TEST(CmdCommandLine, QuotesEveryWordSoCmdExeReparsesNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    const Case cases[] = {
        {{}, R"(""C:\t\npm.cmd"")"},
        {{"install", "-g"}, R"(""C:\t\npm.cmd" "install" "-g"")"},
        {{""}, R"(""C:\t\npm.cmd" """)"},
        {{"a b", "&|<>^!()@"}, R"(""C:\t\npm.cmd" "a b" "&|<>^!()@"")"},
        {{"say \"hi\""}, R"(""C:\t\npm.cmd" "say ""hi"""")"},
        {{"%PATH%"}, R"(""C:\t\npm.cmd" "%%cd:~,%PATH%%cd:~,%"")"},
        {{"100%"}, R"(""C:\t\npm.cmd" "100%%cd:~,%"")"},
        {{"dir\\"}, R"(""C:\t\npm.cmd" "dir\\"")"},
        {{"a\\\"b"}, R"(""C:\t\npm.cmd" "a\\""b"")"},
        {{"a\\b"}, R"(""C:\t\npm.cmd" "a\b"")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cmd_command_line(R"(C:\t\npm.cmd)", c.args), c.expected);
    }
    EXPECT_EQ(cmd_command_line(R"(C:\100%\x.bat)", {}), R"(""C:\100%%cd:~,%\x.bat"")");
}

TEST(CmdCommandLine, RefusesWordsCmdExeCannotCarry) {
    for (std::string bad : {std::string("a\rb"), std::string("a\nb"), std::string("a\0b", 3)}) {
        EXPECT_THROW(cmd_command_line("x.cmd", {"ok", bad}), Error);
        EXPECT_THROW(cmd_command_line(bad + ".cmd", {}), Error);
    }
}

// The login page's URL is data: `start` and the empty title are fixed, and
// the URL is one quoted word in which cmd.exe expands and splits nothing.
TEST(CmdCommandLine, StartLineCarriesTheUrlAsOneWord) {
    EXPECT_EQ(start_command_line("https://p.example/device?code=AB-12&x=%41"),
              R"(start "" "https://p.example/device?code=AB-12&x=%%cd:~,%41")");
    EXPECT_EQ(start_command_line("https://x/\"&calc"), R"(start "" "https://x/""&calc")");
    EXPECT_THROW(start_command_line("https://x/\r\nstart calc"), Error);
}

// A detached child's streams on Windows: one copy per distinct handle (the
// system refuses a handle list that names one twice), none for a stream this
// process lacks.
TEST(StandardHandleCopies, OneCopyPerHandleAndNoneForAMissingStream) {
    constexpr std::uintptr_t invalid = ~std::uintptr_t{0};
    struct Case {
        std::array<std::uintptr_t, 3> handles;
        std::array<int, 3> sources;
    };
    const Case cases[] = {
        {{4, 8, 12}, {0, 1, 2}},
        {{4, 8, 8}, {0, 1, 1}},
        {{4, 8, 4}, {0, 1, 0}},
        {{4, 4, 4}, {0, 0, 0}},
        {{0, 8, 8}, {-1, 1, 1}},
        {{invalid, 8, invalid}, {-1, 1, -1}},
        {{0, invalid, 0}, {-1, -1, -1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detail::standard_handle_copies(c.handles), c.sources)
            << c.handles[0] << " " << c.handles[1] << " " << c.handles[2];
    }
}

TEST(QuoteWindowsArgument, FollowsTheRuntimeSplittingRules) {
    struct Case {
        std::string arg, expected;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"", R"("")"},
        {"two words", R"("two words")"},
        {"tab\t", "\"tab\t\""},
        {R"(a"b)", R"("a\"b")"},
        {R"(C:\dir\)", R"(C:\dir\)"},
        {R"(C:\my dir\)", R"("C:\my dir\\")"},
        {R"(a\"b)", R"("a\\\"b")"},
        {R"(a\\b c)", R"("a\\b c")"},
        {"&|<>^%", "&|<>^%"},
    };
    for (const auto& c : cases) EXPECT_EQ(detail::quote_windows_argument(c.arg), c.expected) << c.arg;
}

}  // namespace
}  // namespace velk::process
