/*
 * Checks how a StartupApp becomes a LaunchPlan using Windows-style inputs, without touching a real
 * system. launch_target receives a PathProbe built from fixed lists, so whether a path exists and
 * what a bare name resolves to are both faked. The tests cover the choice among opening through
 * cmd start, a shell target, a direct run and wrapping a script in cmd /C. They also cover the
 * quoting done by launch::cmd_plan_line and the merging done by launch::merged_environment.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "asgard/launcher.hpp"
#include "integrations/launch.hpp"

namespace velk::asgard {
namespace {

using ::testing::ElementsAre;

// The first function reports a path as existing only if it is listed exactly in existing. The
// second maps a bare command name through on_path and gives nullopt for unlisted names. Both
// lambdas capture their containers by value, so the probe does not depend on the arguments'
// lifetime.
PathProbe probe(std::vector<std::string> existing, std::map<std::string, std::string> on_path) {
    return PathProbe{[existing](const std::string& p) {
                         return std::find(existing.begin(), existing.end(), p) != existing.end();
                     },
                     [on_path](const std::string& name) -> std::optional<std::string> {
                         auto it = on_path.find(name);
                         if (it == on_path.end()) return std::nullopt;
                         return it->second;
                     }};
}

// The name is fixed; only command and args vary across cases.
StartupApp app(std::string command, std::vector<std::string> args = {}) {
    return StartupApp{.name = "app", .command = std::move(command), .args = std::move(args)};
}

TEST(LaunchTarget, PicksThePlanByTheCommand) {
    const auto paths = probe({"C:\\Tools\\Big.EXE", "\\\\srv\\share\\t.exe"},
                             {{"code", "C:\\Code\\bin\\code.cmd"},
                              {"tool", "C:\\bin\\tool.exe"},
                              {"old", "C:\\bin\\old.BAT"},
                              {"script", "C:\\bin\\script.ps1"}});
    // Expected plan for anything that falls back to cmd start, built with the same
    // start_command_line the code under test uses.
    auto start = [](const StartupApp& a) { return LaunchPlan{start_command_line(a)}; };
    struct Case {
        StartupApp app;
        LaunchPlan want;
    };
    // URL schemes match in any case and even without slashes. A shell: prefix gives a
    // ShellTargetPlan, but bare "shell" does not. An .exe path runs directly only if the probe
    // says it exists, whatever the extension's case. A name found on the path runs directly when
    // it is .exe, through cmd.exe /C when it is .cmd or .bat, and through start when it is .ps1.
    // Anything else, such as notes.txt, goes through start.
    const std::vector<Case> cases{
        {app("HTTPS://example.com"), start(app("HTTPS://example.com"))},
        {app("http://x"), start(app("http://x"))},
        {app("https:example.com"), start(app("https:example.com"))},
        {app("Shell:AppsFolder\\Calc!App"), ShellTargetPlan{"Shell:AppsFolder\\Calc!App"}},
        {app("shell"), start(app("shell"))},
        {app("C:\\Tools\\Big.EXE", {"-x"}), DirectPlan{"C:\\Tools\\Big.EXE", {"-x"}}},
        {app("\\\\srv\\share\\t.exe"), DirectPlan{"\\\\srv\\share\\t.exe", {}}},
        {app("C:\\Tools\\Gone.exe"), start(app("C:\\Tools\\Gone.exe"))},
        {app("code", {"C:\\work.code-workspace"}),
         DirectPlan{"cmd.exe", {"/C", "C:\\Code\\bin\\code.cmd", "C:\\work.code-workspace"}}},
        {app("old"), DirectPlan{"cmd.exe", {"/C", "C:\\bin\\old.BAT"}}},
        {app("tool", {"a"}), DirectPlan{"C:\\bin\\tool.exe", {"a"}}},
        {app("script"), start(app("script"))},
        {app("notes.txt"), start(app("notes.txt"))},
    };
    for (const auto& c : cases) EXPECT_EQ(launch_target(c.app, paths), c.want) << c.app.command;
}

// The prefix must include the colon. has_extension looks only at the last path component, so a
// dotted folder name does not count.
TEST(LaunchTarget, ShellPrefixMustEndACharacter) {
    EXPECT_TRUE(is_shell_target("SHELL:x"));
    EXPECT_FALSE(is_shell_target("shell"));
    EXPECT_TRUE(is_shell_target("shell:"));
    EXPECT_TRUE(has_extension("C:\\a.b\\x.Exe", "exe"));
    EXPECT_FALSE(has_extension("C:\\a.exe\\x", "exe"));
}

TEST(StartCommandLine, StateFolderCommandArguments) {
    StartupApp doc = app("report.docx", {"--ro"});
    doc.window = WindowState::minimized;
    doc.cwd = "D:\\docs";
    // Arguments run: start, an empty window title, the window flag, then /D and the folder only
    // when cwd is set, then the command and its args. minimized gives /MIN and maximized gives
    // /MAX.
    EXPECT_THAT(start_command_line(doc).args, ElementsAre("/C", "start", "", "/MIN", "/D", "D:\\docs", "report.docx", "--ro"));
    doc.window = WindowState::maximized;
    doc.cwd = "";
    EXPECT_THAT(start_command_line(doc).args, ElementsAre("/C", "start", "", "/MAX", "report.docx", "--ro"));
    EXPECT_EQ(start_command_line(doc).program, "cmd.exe");
}

TEST(CmdPlanLine, StartWordsStayBareTheRestIsQuoted) {
    struct Case {
        std::vector<std::string> after_c;
        std::string line;
    };
    // The words start, the empty title and the slash switches stay bare, while every other
    // argument is quoted. An empty argument becomes "", inner quotes are doubled, and the whole
    // line gets one more pair of quotes for cmd /C. Each % is followed by %cd:~,%, while & | ^
    // stay inside quotes unescaped.
    const std::vector<Case> cases{
        {{"start", "", "https://x/?a=1&b=%PATH%|^"}, R"("start "" "https://x/?a=1&b=%%cd:~,%PATH%%cd:~,%|^"")"},
        {{"start", "", "/MIN", "/D", "C:\\my dir", "doc.txt", "", "a \"b\""},
         R"("start "" /MIN /D "C:\my dir" "doc.txt" "" "a ""b"""")"},
        {{"start", "", "/MAX", "app"}, R"("start "" /MAX "app"")"},
        {{"C:\\Code\\bin\\code.cmd", "C:\\w & x"}, R"(""C:\Code\bin\code.cmd" "C:\w & x"")"},
    };
    for (const auto& c : cases) EXPECT_EQ(launch::cmd_plan_line(c.after_c), c.line);
}

TEST(MergedEnvironment, ReplacesInPlaceAndAppends) {
    // The first name begins with =, and that entry must pass through unchanged in first place.
    const std::vector<platform::EnvironmentEntry> block{{"=C:", "C:\\"}, {"Path", "a"}, {"HOME", "h"}};
    auto names = [](const std::vector<platform::EnvironmentEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.name + "=" + e.value);
        return out;
    };
    // When the third argument is true, names match without regard to case: PATH=b replaces Path=a
    // in its original slot with the new spelling, and NEW is appended. When it is false, matching
    // is exact, so Path stays and PATH is appended at the end.
    EXPECT_THAT(names(launch::merged_environment(block, {{"NEW", "1"}, {"PATH", "b"}}, true)),
                ElementsAre("=C:=C:\\", "PATH=b", "HOME=h", "NEW=1"));
    EXPECT_THAT(names(launch::merged_environment(block, {{"PATH", "b"}}, false)),
                ElementsAre("=C:=C:\\", "Path=a", "HOME=h", "PATH=b"));
}

}  // namespace
}  // namespace velk::asgard
