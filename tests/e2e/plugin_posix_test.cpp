// The plugin command through the real binary: a shell-script plugin, input
// closed, the exit code, a velk directory reached by another path, and a
// refused name that deletes nothing.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/bounded.hpp"
#include "support/test_support.hpp"

namespace velk::test {
namespace {

namespace stdfs = std::filesystem;

// Drives the built program's plugin command in a temporary root. A shell-script plugin is written
// and made executable, then installed into a velk directory that each call names. It is then run,
// disabled or removed, and the checks read its streams, exit status and the files left on disk.
// PluginMachine holds the root and environment; each test builds its own, so no state crosses
// tests. source() must come before any install, since it writes the folder the install copies
// from.
struct PluginMachine {
    TempDir root;
    // Built once from the root's path when the machine is made, so every velk() call in one test
    // shares this environment.
    std::map<std::string, std::string> env = base_env(root.path());

    // Prepends the binary and --velk-dir, so each call names its velk directory explicitly; args
    // is taken by value because the insert changes it. input becomes standard input, and cwd, when
    // given, sets the working folder, which decides what a relative velk_dir means.
    ProcessResult velk(const stdfs::path& velk_dir, std::vector<std::string> args, const std::string& input = "",
                       std::optional<stdfs::path> cwd = std::nullopt) {
        args.insert(args.begin(), {velk_binary(), "--velk-dir", velk_dir.string()});
        RunOptions options{env, cwd, input};
        return run_process(args, options);
    }

    stdfs::path source(const std::string& script) {
        stdfs::path folder = root / "src";
        // The manifest names the plugin echo and its executable echo.sh; every test installs under
        // that name, which is why later calls say 'echo' and paths end in plugins/echo.
        write_text(folder / "plugin.toml", "name = \"echo\"\nversion = \"1\"\ndescription = \"d\"\nauthor = \"a\"\n"
                                           "executable = \"echo.sh\"\n");
        // A sh shebang plus mode 0755 (owner read, write and execute, others read and execute)
        // lets the installed script be executed directly.
        write_text(folder / "echo.sh", "#!/bin/sh\n" + script);
        ::chmod((folder / "echo.sh").c_str(), 0755);
        return folder;
    }
};

TEST(PluginE2e, RunForwardsArgumentsWithInputClosedAndReportsTheCode) {
    PluginMachine m;
    const stdfs::path vault = m.root / "vault";
    EXPECT_EQ(m.velk(vault, {"plugin", "list", "--json"}).out, "[]\n");
    // The script prints each argument in brackets, reports whether a line could be read, writes
    // hello to standard error and exits 3.
    auto installed = m.velk(vault, {"plugin", "install", m.source("for a in \"$@\"; do printf '[%s]' \"$a\"; done\n"
                                                                  "if read l; then echo got \"$l\"; else echo at-end; fi\n"
                                                                  "printf hello >&2; exit 3\n")
                                                             .string()});
    ASSERT_EQ(installed.status, 0) << installed.err;
    // '--' ends velk's own options, so '--flag' and '-x' reach the script unchanged; 'typed' is
    // offered as input, yet the expected output ends in at-end because the plugin's input is
    // closed.
    auto r = m.velk(vault, {"plugin", "run", "echo", "--", "two words", "--flag", "-x"}, "typed\n");
    EXPECT_EQ(r.out, "[two words][--flag][-x]at-end\n");
    // The plugin's standard error passes through first, then velk's own line; velk itself exits 1,
    // not the plugin's 3.
    EXPECT_EQ(r.err, "hello\nError: plugin 'echo' exited with code 3\n");
    EXPECT_EQ(r.status, 1);
}

TEST(PluginE2e, AVelkDirectoryReachedByAnotherPathStillRunsAndDisables) {
    PluginMachine m;
    ASSERT_EQ(m.velk(m.root / "vault", {"plugin", "install", m.source("printf ran\n").string()}).status, 0);
    // Renamed after install, so from the work folder the directory is reached only as ../moved;
    // both run and disable must work there.
    stdfs::rename(m.root / "vault", m.root / "moved");
    // A relative velk directory, from a folder of its own.
    stdfs::create_directories(m.root / "work");
    auto r = m.velk("../moved", {"plugin", "run", "echo"}, "", m.root / "work");
    EXPECT_EQ(r.out, "ran\n") << r.err;
    EXPECT_EQ(r.status, 0);
    r = m.velk("../moved", {"plugin", "disable", "echo"}, "", m.root / "work");
    EXPECT_EQ(r.out, "  ✓  plugin echo set dormant\n") << r.err;
    EXPECT_NE(read_text(m.root / "moved/plugins/echo/.velk-installed.json").find("\"enabled\": false"),
              std::string::npos);
    EXPECT_FALSE(stdfs::exists(m.root / "vault"));
}

TEST(PluginE2e, RemovingDotNamesDeletesNothing) {
    PluginMachine m;
    const stdfs::path vault = m.root / "vault";
    ASSERT_EQ(m.velk(vault, {"plugin", "install", m.source("exit 0\n").string()}).status, 0);
    // Each name is a dot path or differs from one only by an extra dot or a trailing space; every
    // one must be refused with status 1.
    for (const char* name : {"..", "...", ".. ", "."}) {
        auto r = m.velk(vault, {"plugin", "remove", name});
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_NE(r.err.find("invalid plugin name"), std::string::npos) << r.err;
    }
    // config.yaml and the installed script both surviving shows that no refused name removed the
    // vault or the plugin.
    EXPECT_TRUE(stdfs::exists(vault / "config.yaml"));
    EXPECT_TRUE(stdfs::exists(vault / "plugins/echo/echo.sh"));
}

// A plugin folder is outside input (a cloned repository can hold anything):
// a FIFO or a link to a device as its manifest fails at once, naming it,
// instead of waiting for a writer or reading without end.
TEST(PluginE2e, AManifestThatIsNotAFileFailsAtOnce) {
    PluginMachine m;
    const stdfs::path source = m.source("exit 0\n");
    const stdfs::path manifest = source / "plugin.toml";
    // put_not_a_file replaces the manifest with each kind in turn, reusing the same source folder.
    for (const char* kind : k_not_files) {
        put_not_a_file(manifest, kind);
        // Called through run_process directly with bounded_command, keeping the machine's
        // environment and empty input.
        auto r = run_process(bounded_command({velk_binary(), "--velk-dir", (m.root / "vault").string(), "plugin",
                                              "install", source.string()}),
                             {m.env, std::nullopt, ""});
        EXPECT_EQ(r.status, 1) << kind;
        // The expected text is the whole cause chain: the outer context, then numbered causes,
        // ending with the path and 'is not a regular file'.
        EXPECT_EQ(r.err, "Error: loading manifest from " + source.string() + "\n\nCaused by:\n    0: reading manifest at " +
                             manifest.string() + "\n    1: " + manifest.string() + " is not a regular file\n")
            << kind;
    }
}

// What cannot be copied into a plugin is named, with what it is, under the
// install's own line; nothing is installed.
TEST(PluginE2e, AnEntryThatCannotBeCopiedIsNamed) {
    PluginMachine m;
    const stdfs::path vault = m.root / "vault";
    const stdfs::path source = m.source("exit 0\n");
    stdfs::create_directories(m.root / "elsewhere");
    // A link to a folder inside the source must fail the install, naming the link.
    stdfs::create_directory_symlink(m.root / "elsewhere", source / "assets");
    auto r = m.velk(vault, {"plugin", "install", source.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: installing plugin 'echo' from " + source.string() + "\n\nCaused by:\n    " +
                         (source / "assets").string() + " is a link to a folder\n");

    // The link is removed before the FIFO is made, so the second case fails for the pipe alone;
    // mkfifo must succeed for the check to mean anything.
    stdfs::remove(source / "assets");
    ASSERT_EQ(::mkfifo((source / "pipe").c_str(), 0600), 0);
    r = run_process(bounded_command({velk_binary(), "--velk-dir", vault.string(), "plugin", "install", source.string()}),
                    {m.env, std::nullopt, ""});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: installing plugin 'echo' from " + source.string() + "\n\nCaused by:\n    " +
                         (source / "pipe").string() + " is not a regular file\n");
    // After both failures no plugins/echo folder exists, so a failed install leaves nothing
    // behind.
    EXPECT_FALSE(stdfs::exists(vault / "plugins/echo"));
}

}  // namespace
}  // namespace velk::test
