// The plugin command's texts and their order, in a temporary velk directory.

#include "commands/plugin.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/error.hpp"
#include "support/test_support.hpp"
#include "ui/output.hpp"

namespace velk::commands {
namespace {

namespace stdfs = std::filesystem;

// Each test starts from a fresh temporary directory, and ctx makes dir/"velk" the velk directory,
// so an install lands under dir/velk/plugins and nothing outside the test directory is touched.
class PluginFlow : public ::testing::Test {
protected:
    test::TempDir dir;
    CommandContext ctx{{}, dir / "velk"};

    // What one command left behind: its stdout text, its stderr text and its error message. Tests
    // compare error with "(no error)" for a command that did not throw.
    struct Shown {
        std::string out;
        std::string err;
        std::string error = "(no error)";
    };

    // The TestStreams object is created before the command runs so that it captures everything the
    // command prints. Because error_of catches the failure, out and err are still read when the
    // command throws, and a test can check the output and the error of the same run.
    Shown run(cli::PluginSubcommand sub) {
        ui::TestStreams streams;
        Shown shown;
        shown.error = test::error_of([&] { run_plugin_command(ctx, {std::move(sub)}); });
        shown.out = streams.out();
        shown.err = streams.err();
        return shown;
    }

    // Builds a plugin source folder whose manifest names the plugin, sets version 0.3, author
    // Astrid and description "Says things", and points executable at run.sh. These values reappear
    // in the install message and the list table. The chmod to 0755 lets run.sh be executed by the
    // run subcommand.
    stdfs::path source(const std::string& name, const std::string& script) {
        stdfs::path folder = dir / ("src-" + name);
        test::write_text(folder / "plugin.toml", "name = \"" + name +
                                                     "\"\nversion = \"0.3\"\ndescription = \"Says things\"\n"
                                                     "author = \"Astrid\"\nexecutable = \"run.sh\"\n");
        test::write_text(folder / "run.sh", "#!/bin/sh\n" + script);
        ::chmod((folder / "run.sh").c_str(), 0755);
        return folder;
    }
};

// With nothing installed, the JSON form is an empty array and the text form is the header, a rule
// and a hint line.
TEST_F(PluginFlow, EmptyListInBothForms) {
    EXPECT_EQ(run(cli::PluginListArgs{true}).out, "[]\n");
    EXPECT_EQ(run(cli::PluginListArgs{false}).out,
              "\n  ᛚ  PLUGINS — runes bound to Velk\n  " + ui::horizontal_rule() +
                  "\n  ·  no plugins bound — use velk plugin install <dir> to install one\n\n");
}

TEST_F(PluginFlow, InstallListDisableEnableRemove) {
    const stdfs::path plugins = dir / "velk/plugins";
    auto installed = run(cli::PluginInstallArgs{source("greet", "exit 0\n")});
    EXPECT_EQ(installed.error, "(no error)");
    EXPECT_EQ(installed.out, "\n  ✓  plugin greet v0.3 installed\n    location  " + (plugins / "greet").string() + "\n\n");

    // Disable reports "set dormant", and the table shows "· dormant" in the Status column. After
    // enable, the table shows "✓ ready" again.
    EXPECT_EQ(run(cli::PluginDisable{{"greet"}}).out, "  ✓  plugin greet set dormant\n");
    const std::string table = run(cli::PluginListArgs{false}).out;
    EXPECT_NE(table.find("│ Name   Version  Author  Status     Description │\n"), std::string::npos) << table;
    EXPECT_NE(table.find("│ greet  0.3      Astrid  · dormant  Says things │\n"), std::string::npos) << table;
    EXPECT_TRUE(table.ends_with("┘\n\n")) << table;
    EXPECT_EQ(run(cli::PluginEnable{{"greet"}}).out, "  ✓  plugin greet awakened\n");
    EXPECT_NE(run(cli::PluginListArgs{false}).out.find("✓ ready"), std::string::npos);

    const std::string json = run(cli::PluginListArgs{true}).out;
    // rfind with position 0 works as a starts-with check: the JSON opens with the manifest of
    // greet.
    EXPECT_EQ(json.rfind("[\n  {\n    \"manifest\": {\n      \"name\": \"greet\",", 0), 0u) << json;
    EXPECT_TRUE(json.ends_with("    \"checksum\": null\n  }\n]\n")) << json;

    EXPECT_EQ(run(cli::PluginRemove{{"greet"}}).out, "  ✓  plugin greet removed\n");
    EXPECT_FALSE(stdfs::exists(plugins / "greet"));
    // A second remove finds nothing to remove: it fails with a message and prints nothing to
    // stdout.
    auto again = run(cli::PluginRemove{{"greet"}});
    EXPECT_EQ(again.error, "plugin 'greet' not installed");
    EXPECT_EQ(again.out, "");
}

// A manifest without version fails the install with a three-link chain, outermost first: the
// folder, then the manifest file, then the missing field. No plugin folder named after the
// manifest is left behind.
TEST_F(PluginFlow, InstallFailuresCarryTheirChain) {
    test::write_text(dir / "broken/plugin.toml", "name = \"x\"\n");
    try {
        run_plugin_command(ctx, {cli::PluginInstallArgs{dir / "broken"}});
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        const auto chain = error_chain(e);
        ASSERT_EQ(chain.size(), 3u);
        EXPECT_EQ(chain[0], "loading manifest from " + (dir / "broken").string());
        EXPECT_EQ(chain[1], "parsing manifest at " + (dir / "broken/plugin.toml").string());
        EXPECT_EQ(chain[2].rfind("missing field `version`", 0), 0u) << chain[2];
    }
    EXPECT_FALSE(stdfs::exists(dir / "velk/plugins/x"));
}

// The plugin's output is printed only after it exits. A missing final newline is added, so "hello"
// becomes "hello\n" and "oops" becomes "oops\n". A nonzero exit code (3 here) becomes the
// command's error.
TEST_F(PluginFlow, RunShowsOutputAfterTheEndAndFailsOnItsCode) {
    run(cli::PluginInstallArgs{source("hello", "printf hello; printf oops >&2; exit 3\n")});
    auto shown = run(cli::PluginRunArgs{"hello", {}});
    EXPECT_EQ(shown.out, "hello\n");
    EXPECT_EQ(shown.err, "oops\n");
    EXPECT_EQ(shown.error, "plugin 'hello' exited with code 3");

    // Output that already ends in a newline is passed through unchanged, with its padding and its
    // trailing blank line.
    run(cli::PluginInstallArgs{source("quiet", "printf '  padded  \\n\\n'\n")});
    shown = run(cli::PluginRunArgs{"quiet", {}});
    EXPECT_EQ(shown.out, "  padded  \n\n");
    EXPECT_EQ(shown.err, "");
    EXPECT_EQ(shown.error, "(no error)");

    // A disabled plugin is refused with a hint naming the enable command.
    run(cli::PluginDisable{{"quiet"}});
    shown = run(cli::PluginRunArgs{"quiet", {}});
    EXPECT_EQ(shown.error, "plugin 'quiet' is disabled; run `velk plugin enable quiet` to enable it");
}

}  // namespace
}  // namespace velk::commands
