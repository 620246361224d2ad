// Start-up of the real binary: streams and statuses, the first-run layout,
// settings errors and the velk-directory choice.

#include <gtest/gtest.h>

#include "model/version.hpp"
#include "support/test_support.hpp"

namespace velk::test {
namespace {

namespace stdfs = std::filesystem;

// Starts the built program against temporary homes and checks several start-up behaviours. These
// are its streams and exit statuses, the files it lays out on first run, how a bad config or a
// file in place of the velk directory fails, and which of --velk-dir and VELK_DIR wins. It also
// checks that quoted control characters are escaped, that a failed write to standard output fails
// the command, and that ldd lists none of a set of libraries. velk() forwards to run_velk with an
// environment from base_env, and each test uses its own TempDir.
ProcessResult velk(const std::vector<std::string>& args, std::map<std::string, std::string> env) {
    return run_velk(args, std::move(env));
}

TEST(StartupTest, HelpVersionAndUsageErrorsTouchNothing) {
    TempDir home;
    auto env = base_env(home.path());
    // status is the expected exit code; on_stdout names the stream that must contain expected, and
    // the other stream must be empty.
    struct Case {
        std::vector<std::string> args;
        int status;
        bool on_stdout;
        std::string expected;
    };
    // Help and version exit 0 on standard output, while usage errors exit 2 on standard error.
    // Bare config, an option the subcommand lacks, an unknown command and two conflicting flags
    // each count as usage errors.
    const std::vector<Case> cases = {
        {{"--help"}, 0, true, "Developer workstation snapshot and restore manager"},
        {{"--version"}, 0, true, "velk " + std::string(k_version) + "\n"},
        {{"help", "restore"}, 0, true, "--apply"},
        {{"config", "--help"}, 0, true, "github"},
        {{"config"}, 2, false, "github"},
        {{"snapshot", "--version"}, 2, false, "--version"},
        {{"frobnicate"}, 2, false, "frobnicate"},
        {{"snapshot", "--push", "--no-push"}, 2, false, "--no-push"},
    };
    for (const auto& c : cases) {
        auto r = velk(c.args, env);
        std::string joined;
        for (auto& a : c.args) joined += a + " ";
        EXPECT_EQ(r.status, c.status) << joined;
        const std::string& shown = c.on_stdout ? r.out : r.err;
        const std::string& other = c.on_stdout ? r.err : r.out;
        EXPECT_NE(shown.find(c.expected), std::string::npos) << joined << "\n" << shown;
        EXPECT_EQ(other, "") << joined;
    }
    // None of these calls created .velk, so parsing fails or answers before any vault is laid out.
    EXPECT_FALSE(stdfs::exists(home / ".velk"));
}

TEST(StartupTest, FirstRunLaysOutTheVaultAndPrintsTheBanner) {
    TempDir home;
    // With no arguments, the first run creates the vault and prints the banner.
    auto r = velk({}, base_env(home.path()));
    ASSERT_EQ(r.status, 0) << r.err;
    // Owner-only: the vault will hold the environment, tokens included.
    EXPECT_EQ(stdfs::status(home / ".velk").permissions(), stdfs::perms::owner_all);
    for (const char* folder : {"snapshots", "logs", "cache", "temp", "plugins"}) {
        EXPECT_TRUE(stdfs::is_directory(home / ".velk" / folder)) << folder;
        // Each standard subfolder is owner-only as well, and config.yaml is owner read and write
        // only.
        EXPECT_EQ(stdfs::status(home / ".velk" / folder).permissions(), stdfs::perms::owner_all) << folder;
    }
    EXPECT_EQ(stdfs::status(home / ".velk/config.yaml").permissions(),
              stdfs::perms::owner_read | stdfs::perms::owner_write);
    const std::string config = read_text(home / ".velk/config.yaml");
    // The default config writes keep_last as null.
    EXPECT_NE(config.find("keep_last: null"), std::string::npos) << config;
    EXPECT_NE(r.out.find("no realm bound — run velk asgard to forge or bind one"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("platform: not connected — run velk login to back up online"), std::string::npos);
    EXPECT_EQ(r.out.find("\x1b["), std::string::npos) << "NO_COLOR must keep escapes out";

    // A second run reads the file it wrote and changes nothing.
    auto again = velk({}, base_env(home.path()));
    EXPECT_EQ(again.status, 0) << again.err;
    // The second run leaves config.yaml byte for byte the same.
    EXPECT_EQ(read_text(home / ".velk/config.yaml"), config);
}

TEST(StartupTest, VelkDirOptionWinsOverTheVariable) {
    TempDir root;
    auto env = base_env(root.path());
    env["VELK_DIR"] = (root / "from-env").string();
    auto r = velk({"--velk-dir", (root / "from-option").string()}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(stdfs::exists(root / "from-option/config.yaml"));
    EXPECT_FALSE(stdfs::exists(root / "from-env"));

    auto r2 = velk({}, env);
    EXPECT_EQ(r2.status, 0) << r2.err;
    EXPECT_TRUE(stdfs::exists(root / "from-env/config.yaml"));
}

TEST(StartupTest, BadSettingsFailWithTheReadersMessage) {
    TempDir home;
    // storage_dir appears twice, so reading the config fails.
    write_text(home / ".velk/config.yaml",
               "storage_dir: null\nstorage_dir: null\nsnapshot: {}\n");
    auto r = velk({}, base_env(home.path()));
    EXPECT_EQ(r.status, 1);
    // rfind with position 0 equals 0 only when the error begins with this text.
    EXPECT_EQ(r.err.rfind("Error: duplicate field `storage_dir`", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(stdfs::exists(home / ".velk/snapshots")) << "nothing is repaired when config.yaml exists";
}

TEST(StartupTest, VelkDirThatIsAFileFailsTheFirstRun) {
    TempDir root;
    write_text(root / "plain-file", "x");
    // A regular file given as the velk directory fails initialization, with the cause chain under
    // the context line.
    auto r = velk({"--velk-dir", (root / "plain-file").string()}, base_env(root.path()));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Error: failed to initialize Velk workspace at " + (root / "plain-file").string() +
                              "\n\nCaused by:\n    ",
                          0),
              0u)
        << r.err;
}

TEST(StartupTest, BannerShowsTheBoundRealmAndIgnoresABrokenStateFile) {
    TempDir home;
    // The state names work as active, and the banner shows it as bound.
    write_text(home / ".velk/asgard/.state.json",
               "{\n  \"active_profile\": \"work\",\n  \"activated_at\": \"2026-01-02T03:04:05Z\",\n  \"recent\": []\n}\n");
    auto r = velk({}, base_env(home.path()));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  ●  bound realm: work\n"), std::string::npos) << r.out;

    // Unparseable state is treated as nothing bound, and the run still succeeds.
    write_text(home / ".velk/asgard/.state.json", "{ not json");
    auto broken = velk({}, base_env(home.path()));
    EXPECT_EQ(broken.status, 0) << broken.err;
    EXPECT_NE(broken.out.find("no realm bound"), std::string::npos);
}

TEST(StartupTest, ErrorsShowTheTextTheyQuoteEscaped) {
    TempDir home;
    install_history_fixture(home / ".velk");
    // A tag holding an escape byte, a BEL byte and a tab is not found; each control byte appears
    // in the message as a \x escape, the tab as \x09.
    auto missing = velk({"archive", "export", "\x1b]52;c;cm0=\x07\tx", "--output", "x.tar.gz"}, base_env(home.path()));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Error: snapshot or tag '\\x1b]52;c;cm0=\\x07\\x09x' not found in history\n");

    // An unknown command starting with an escape byte exits 2, with its text shown escaped and no
    // raw escape byte on standard error.
    auto usage = velk({"\x1b[2Jfrobnicate"}, base_env(home.path()));
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("\\x1b[2Jfrobnicate"), std::string::npos) << usage.err;
    EXPECT_EQ(usage.err.find('\x1b'), std::string::npos) << usage.err;
}

// Output that could not be written is a failed command, never a success.
TEST(StartupTest, LostStandardOutputFailsTheCommand) {
    TempDir home;
    auto env = base_env(home.path());
    const std::string vault = (home / "vault").string();
    struct Case {
        std::string redirect;
        std::string args;
        std::string cause;
    };
    // Writes to /dev/full fail with 'No space left on device'; '>&-' closes standard output,
    // giving 'Bad file descriptor'. The history cases read the vault passed as $1.
    const std::vector<Case> cases = {
        {">/dev/full", "--version", "No space left on device"},
        {">/dev/full", "--help", "No space left on device"},
        {">&-", "--velk-dir \"$1\" history", "Bad file descriptor"},
        {">/dev/full", "--velk-dir \"$1\" history --json", "No space left on device"},
    };
    for (const auto& c : cases) {
        const std::string script = "\"$0\" " + c.args + " " + c.redirect;
        // sh -c runs the script with $0 as the binary and $1 as the vault, so the redirect applies
        // to velk's own standard output.
        auto r = run_process({"/bin/sh", "-c", script, velk_binary(), vault}, {env, std::nullopt, ""});
        EXPECT_EQ(r.status, 1) << script;
        EXPECT_EQ(r.err, "Error: failed to write to standard output\n\nCaused by:\n    " + c.cause + "\n") << script;
    }
}

}  // namespace
}  // namespace velk::test

namespace velk::test {
namespace {

// Libraries built for immediate binding cost every start a millisecond or
// more each; the program opens them when a command first needs them.
TEST(StartupTest, HeavyLibrariesAreNotLoadedAtStart) {
    // ldd lists the shared libraries the binary needs at load; none of those named may appear, and
    // PATH is kept to the system folders.
    auto r = run_process({"/usr/bin/ldd", velk_binary()}, {{{"PATH", "/usr/bin:/bin"}}, std::nullopt, ""});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* library : {"libarchive", "libcrypto", "libssl", "libcurl", "libsecret", "libglib", "libxml2", "libicu"}) {
        EXPECT_EQ(r.out.find(library), std::string::npos) << library << " is linked:\n" << r.out;
    }
}

}  // namespace
}  // namespace velk::test
