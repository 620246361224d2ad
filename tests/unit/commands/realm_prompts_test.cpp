/*
 * Tests the prompt helpers used to build realms. Pure parsers (split_args, command_label,
 * parse_env_line, first_line) are checked against tables of inputs. Prompt flows (window layout,
 * target monitor, browser entry, typed startup app) are driven by a ScriptedPrompter and
 * ScriptedWindows. Each flow test checks both the value returned and the prompts recorded,
 * including their text, items, defaults and allow_empty.
 */
#include "commands/realm_prompts.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/scripted_windows.hpp"
#include "support/test_support.hpp"
#include "ui/streams.hpp"

namespace velk::commands {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The screen area is left, top, right, bottom: {1920, 0, 3840, 1040} is printed as 1920x1040 at
// 1920,0.
asgard::MonitorInfo monitor(std::string name, std::string device, asgard::ScreenRect area, bool primary) {
    return asgard::MonitorInfo{std::move(name), std::move(device), area, primary};
}

// Like the wizard kit, but without a velk directory, because these helpers never touch the store.
struct Kit {
    ui::ScriptedPrompter prompter;
    test::ScriptedWindows windows;
    asgard::StartAppCache cache;
    RealmIo io() { return RealmIo{prompter, windows, cache}; }
};

// Spaces and tabs separate words, and quotes group words and are dropped. An empty pair of quotes
// yields no word, a quote in the middle of a word joins onto it, and an unclosed quote runs to the
// end of the line.
TEST(RealmPrompts, SplitArgs) {
    struct Case {
        std::string line;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"one \"two three\" \"\" four", {"one", "two three", "four"}},
        {"--flag=\"a b\"c", {"--flag=a bc"}},
        {"a\tb", {"a", "b"}},
        {"\"unclosed quote", {"unclosed quote"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_args(c.line), c.words) << c.line;
}

// The label is the last segment after '\' or '/', without its last extension. Any http(s) scheme,
// in any case, gives "url". A name starting with a dot is kept whole, a trailing separator takes
// the segment before it, and a lone "\" or ".." is returned as is.
TEST(RealmPrompts, CommandLabel) {
    struct Case {
        std::string command;
        std::string label;
    } cases[] = {
        {"C:\\Tools\\app.exe", "app"},
        {"/opt/tools/app.exe", "app"},
        {"C:\\Tools/mixed\\tool.lnk", "tool"},
        {"https://example.com/x", "url"},
        {"HTTP://example.com", "url"},
        {"notepad", "notepad"},
        {"archive.tar.gz", "archive.tar"},
        {"C:\\Users\\me\\.profile", ".profile"},
        {"C:\\Tools\\", "Tools"},
        {"\\", "\\"},
        {"..", ".."},
    };
    for (const auto& c : cases) EXPECT_EQ(command_label(c.command), c.label) << c.command;
}

TEST(RealmPrompts, EnvLines) {
    using Pair = std::optional<std::pair<std::string, std::string>>;
    EXPECT_EQ(parse_env_line("A=1"), (Pair{{"A", "1"}}));
    // Only the key is trimmed. The value is everything after the first '=', spaces included.
    EXPECT_EQ(parse_env_line("  A  =  spaced = kept "), (Pair{{"A", "  spaced = kept "}}));
    EXPECT_EQ(parse_env_line("A="), (Pair{{"A", ""}}));
    // An empty key, even one made only of spaces, or a line with no '=' gives nothing.
    EXPECT_EQ(parse_env_line("=1"), Pair{});
    EXPECT_EQ(parse_env_line("  =1"), Pair{});
    EXPECT_EQ(parse_env_line("no equals"), Pair{});
}

TEST(RealmPrompts, FirstLineAndOptional) {
    EXPECT_EQ(first_line("one\r\ntwo"), "one");
    EXPECT_EQ(first_line(""), "");
    ui::ScriptedPrompter prompter;
    prompter.answer_text("   ").answer_text(" kept as typed ");
    // A blank answer gives nullopt, and any other answer is returned untrimmed.
    EXPECT_EQ(prompt_optional(prompter, "p"), std::nullopt);
    EXPECT_EQ(prompt_optional(prompter, "p"), " kept as typed ");
    EXPECT_TRUE(prompter.prompts()[0].allow_empty);
}

TEST(RealmPrompts, LayoutWithOneMonitorNeverAsksForAMonitor) {
    Kit kit;
    // Answer 3 is Top Half and answer 0 is "None", which yields no layout. With one monitor, no
    // monitor question follows.
    kit.prompter.answer_select(3).answer_select(0);
    ui::TestStreams streams;
    EXPECT_EQ(prompt_window_layout(kit.io()), (std::optional<asgard::WindowLayout>{asgard::LayoutPreset::top_half}));
    EXPECT_EQ(prompt_window_layout(kit.io()), std::nullopt);
    const auto& asked = kit.prompter.prompts();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].prompt, "  window layout (snap position)");
    EXPECT_THAT(asked[0].items,
                ElementsAre("None (let OS decide)", "Snap Left", "Snap Right", "Top Half", "Bottom Half",
                            "Quadrant 1 (Top Right)", "Quadrant 2 (Top Left)", "Quadrant 3 (Bottom Left)",
                            "Quadrant 4 (Bottom Right)"));
    EXPECT_THAT(kit.windows.log, ElementsAre("dpi"));
    EXPECT_EQ(streams.out(), "");
}

TEST(RealmPrompts, LayoutWithTwoMonitors) {
    Kit kit;
    kit.windows.monitor_list = {monitor("Dell U2720Q", "\\\\.\\DISPLAY2", {1920, 0, 3840, 1040}, false),
                                monitor("Generic PnP Monitor", "\\\\.\\DISPLAY1", {0, 0, 1920, 1040}, true)};
    // After the preset, the wizard asks for a monitor. The primary is listed first as Display 1,
    // so DISPLAY2, listed first by the desktop, becomes Display 2 and is what answer 1 picks. The
    // second call picks the primary, which gives a plain preset with no target.
    kit.prompter.answer_select(1).answer_select(1).answer_select(1).answer_select(0);
    EXPECT_EQ(prompt_window_layout(kit.io()),
              (std::optional<asgard::WindowLayout>{asgard::TargetedPreset{asgard::LayoutPreset::snap_left, 2}}));
    EXPECT_EQ(prompt_window_layout(kit.io()), (std::optional<asgard::WindowLayout>{asgard::LayoutPreset::snap_left}));
    const auto& asked = kit.prompter.prompts();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[1].prompt, "  target monitor");
    EXPECT_THAT(asked[1].items, ElementsAre("Display 1 primary - Generic PnP Monitor \\\\.\\DISPLAY1 (1920x1040 at 0,0)",
                                            "Display 2 - Dell U2720Q \\\\.\\DISPLAY2 (1920x1040 at 1920,0)"));
}

TEST(RealmPrompts, LayoutWhenMonitorsCannotBeListed) {
    Kit kit;
    // When listing fails, a warning is printed and only the preset question is asked; answer 8 is
    // Quadrant 4.
    kit.windows.monitors_fail = true;
    kit.prompter.answer_select(8);
    ui::TestStreams streams;
    EXPECT_EQ(prompt_window_layout(kit.io()), (std::optional<asgard::WindowLayout>{asgard::LayoutPreset::quadrant4}));
    EXPECT_EQ(streams.out(),
              "  ! couldn't detect monitors (failed to enumerate display monitors); using primary monitor\n");
}

TEST(RealmPrompts, BrowserEntry) {
    ui::ScriptedPrompter prompter;
    prompter.answer_text("https://www.example.com:8443/path").answer_text("")  // the proposed label
        .answer_text("http://x.org").answer_text("   ")                        // blank: the proposed label
        .answer_text("https://docs.rs").answer_text(" Docs ")                  // as typed
        .answer_text("  ");
    EXPECT_EQ(prompt_browser_entry(prompter), (asgard::BrowserEntry{"example.com:8443", "https://www.example.com:8443/path"}));
    EXPECT_EQ(prompt_browser_entry(prompter), (asgard::BrowserEntry{"x.org", "http://x.org"}));
    EXPECT_EQ(prompt_browser_entry(prompter), (asgard::BrowserEntry{" Docs ", "https://docs.rs"}));
    EXPECT_EQ(prompt_browser_entry(prompter), std::nullopt);
    EXPECT_EQ(prompter.prompts()[1].default_value, "example.com:8443");
}

TEST(RealmPrompts, TypedStartupApp) {
    Kit kit;
    // Blank label accepts the proposed "app". The args are split as in split_args, the cwd is
    // kept, state 2 is maximized and layout 0 gives no layout.
    kit.prompter.answer_text("C:\\Tools\\app.exe")
        .answer_text("")
        .answer_text("one \"two three\" \"\" four")
        .answer_text("C:\\work")
        .answer_select(2)
        .answer_select(0);
    asgard::StartupApp want{"app", "C:\\Tools\\app.exe", {"one", "two three", "four"}, "C:\\work",
                            asgard::WindowState::maximized, std::nullopt};
    EXPECT_EQ(prompt_startup_app(kit.io()), want);
    EXPECT_EQ(kit.prompter.asked(),
              (std::vector<std::string>{"  command", "  label", "  args (space-separated, blank for none)",
                                        "  cwd (blank for none)", "  window state", "  window layout (snap position)"}));
    // The label question offers command_label of the typed command as its default.
    EXPECT_EQ(kit.prompter.prompts()[1].default_value, "app");
    EXPECT_THAT(kit.prompter.prompts()[4].items, ElementsAre("normal", "minimized", "maximized"));
}

}  // namespace
}  // namespace velk::commands
