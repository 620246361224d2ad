// `velk init` in the test process: fake reg and PowerShell, the real git, the
// token store in memory and scripted answers to the PATH questions.

#include "commands/init.hpp"

#include <gtest/gtest.h>

#include "services/config_service.hpp"
#include "support/memory_token_store.hpp"
#include "ui/output.hpp"
#include "ui/streams.hpp"
#include "support/test_env.hpp"

namespace velk::commands {
namespace {

namespace stdfs = std::filesystem;
using test::FakeBin;
using test::TempDir;

// Each test gets fake reg and npm commands, scripted velk and pwsh, a git home built on the same
// bin, and temporary folders for the vault, LOCALAPPDATA, ProgramFiles and the pwsh record.
// Answers to the PATH questions come from prompter.
struct InitRun : ::testing::Test {
    FakeBin bin;
    // Built from bin, so it must stay declared after bin; members are initialised in declaration
    // order.
    test::GitHome git{bin};
    TempDir vault, local, program_files, records;
    // Token entries the GitHub check looks up. Putting a key into store.entries makes that token
    // present.
    test::MemoryTokenStore store;
    ui::ScriptedPrompter prompter;
    // Real path of the running test binary, read from /proc/self/exe, so this suite depends on
    // Linux. Init reports this path as its executable, and its folder is the one PATH is checked
    // for.
    const stdfs::path exe = stdfs::read_symlink("/proc/self/exe");
    // The user and machine install folders init expects on the persistent PATH. They come from the
    // local and program_files folders, which are declared earlier and so already exist.
    const std::string user_default = (local / "Velk" / "bin").string();
    const std::string machine_default = (program_files / "Velk").string();

    InitRun() {
        bin.fake("reg").fake("npm");
        bin.script("velk", "exit 0\n");
        // pwsh appends its third argument to the RECORD file, so the file gathers every script
        // init sends to PowerShell. No file means no script ran.
        bin.script("pwsh", "printf '%s' \"$3\" >> \"$RECORD\"\n");
        auto& env = bin.env();
        env.set("RECORD", (records / "scripts").string());
        env.set("LOCALAPPDATA", local.path().string());
        env.set("ProgramFiles", program_files.path().string());
        env.set("VELK_FAKE_DATA", std::string(VELK_FAKES_DIR) + "/recordings");
        // The user PATH from reg already holds the user install folder and the machine PATH is
        // unset, so a machine that is already set up needs no offer.
        env.set("VELK_FAKE_REG_USER_PATH", "C:\\x;" + user_default);
        env.set("VELK_FAKE_REG_MACHINE_PATH", std::nullopt);
        // PATH holds the fake commands and the executable's folder, so both the velk command and
        // the current folder are found.
        env.set("PATH", bin.path().string() + ":" + exe.parent_path().string());
    }

    // Config is loaded from the vault on each call, so anything saved between runs takes effect.
    // force is passed as the init arguments.
    std::string run(bool force = false) {
        ui::TestStreams io;
        init_flow({config_service::load(vault.path()), vault.path()}, {force}, prompter);
        return io.out();
    }
    // Success block that follows the steps. tail supplies the validation lines and is followed by
    // one blank line.
    std::string summary(const std::string& tail) const {
        return "\n  ✓  vault forged at " + vault.path().string() + "\n    config     " +
               (vault / "config.yaml").string() + "\n    executable " + exe.string() +
               "\n    ready      1 forge(s) detected\n" + tail + "\n";
    }
    // Step lines printed before the summary. bindings sits between the validating and divining
    // steps, where the PATH warnings and any PATH change are reported.
    static std::string head(const std::string& bindings) {
        std::string rule;
        for (int i = 0; i < 54; ++i) rule += "─";
        return "\n  ᚷ  INIT — forge a fresh vault\n  " + rule +
               "\n  ·  carving the vault skeleton\n  ·  validating the bindings\n" + bindings +
               "  ·  divining dependencies\n  ·  checking the Durazer (GitHub)\n";
    }
};

// With PATH and the registry already right, init asks nothing. It creates the five vault folders
// and config.yaml, writes no restore script and runs no PowerShell.
TEST_F(InitRun, AFitMachineIsAskedNothing) {
    EXPECT_EQ(run(), head("") + summary("  ✓  setup validation passed\n"));
    EXPECT_TRUE(prompter.prompts().empty());
    for (const char* folder : {"snapshots", "logs", "cache", "temp", "plugins"}) {
        EXPECT_TRUE(stdfs::is_directory(vault / folder)) << folder;
    }
    EXPECT_TRUE(stdfs::exists(vault / "config.yaml"));
    EXPECT_FALSE(stdfs::exists(vault / "restore.ps1"));
    EXPECT_FALSE(stdfs::exists(records / "scripts"));
}

TEST_F(InitRun, MissingPathEntriesAreOfferedAndWarned) {
    // Drops the executable folder from PATH, clears the user PATH and removes the velk command,
    // which brings up both PATH warnings.
    bin.env().set("PATH", bin.path().string());
    bin.env().set("VELK_FAKE_REG_USER_PATH", std::nullopt);
    bin.remove("velk");
    // Answers are used in order: no to adding the executable folder, yes to adding the default
    // folder.
    prompter.answer_confirm(false).answer_confirm(true);
    const std::string exe_warning = "current executable directory is missing from PATH: " + exe.parent_path().string();
    const std::string default_warning =
        "persistent PATH is missing default Velk install dirs: " + user_default + " or " + machine_default;
    EXPECT_EQ(run(), head("  !  " + exe_warning + "\n  !  " + default_warning +
                          "\n  ✓  added to User PATH. Restart your terminal to apply changes.\n") +
                         summary("  !  velk command is not available on current PATH\n  !  " + exe_warning +
                                 "\n  !  " + default_warning + "\n  !  setup completed with warnings\n"));
    ASSERT_EQ(prompter.prompts().size(), 2u);
    EXPECT_EQ(prompter.prompts()[0].prompt,
              "Would you like to add the current executable directory to your User PATH?");
    EXPECT_EQ(prompter.prompts()[1].prompt,
              "Would you like to add the default Velk install directory to your User PATH? (" + user_default + ")");
    EXPECT_EQ(prompter.prompts()[1].default_yes, true);
    // Only the accepted offer ran PowerShell, and its script begins by assigning the user install
    // folder to $dir.
    EXPECT_TRUE(test::read_text(records / "scripts").starts_with("\n$dir = '" + user_default + "'\n"));
}

// Each run adds one step: a repository with no token key warns, and a key with no stored token
// warns. A stored token lets init wire the vault to the remote, and a missing git warns twice.
TEST_F(InitRun, TheGitHubCheck) {
    VelkConfig config = config_service::load(vault.path());
    const std::string remote = git.bare("vault.git");
    config.github.repository_url = remote;
    config_service::save(vault.path(), config);
    std::string out = run();
    EXPECT_EQ(out, head("") + summary("  !  github repository is configured but no token key is set\n"
                                      "  !  setup completed with warnings\n"));

    config.github.token_key = "github:" + remote;
    config.github.branch = "trunk";
    config_service::save(vault.path(), config);
    out = run();
    EXPECT_NE(out.find("  !  github repository is configured but token is missing from credential store\n"),
              std::string::npos);
    // While the token is missing no .git is created, so sync is only set up once the check passes.
    EXPECT_FALSE(stdfs::exists(vault / ".git"));

    store.entries["github:" + remote] = "tok";
    EXPECT_TRUE(run().ends_with("  ✓  setup validation passed\n\n"));
    // With the token present the vault becomes a repository whose origin is the configured remote
    // and whose HEAD is the configured branch.
    EXPECT_EQ(test::GitHome::git(vault.path(), {"remote", "get-url", "origin"}), remote);
    EXPECT_EQ(test::GitHome::git(vault.path(), {"symbolic-ref", "--short", "HEAD"}), "trunk");

    bin.remove("git");
    out = run();
    EXPECT_NE(out.find("  !  git is not installed or not discoverable\n"
                       "  !  github sync initialization failed: required command `git` was not found in PATH\n"),
              std::string::npos)
        << out;

    // --force resets config.yaml first: no repository, no check.
    EXPECT_NE(run(true).find("  !  setup completed with warnings"), std::string::npos);
    EXPECT_FALSE(config_service::load(vault.path()).github.repository_url);
}

}  // namespace
}  // namespace velk::commands
