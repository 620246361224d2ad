// `velk sync` in the test process: a capture against fake tools, the platform
// leg against the loopback stand-in, the GitHub leg over the real git with a
// local bare repository as GitHub.

#include "commands/sync.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

#include "base/process.hpp"
#include "services/config_service.hpp"
#include "services/platform_service.hpp"
#include "support/fake_platform.hpp"
#include "support/memory_token_store.hpp"
#include "ui/output.hpp"
#include "ui/streams.hpp"
#include "support/test_env.hpp"

namespace velk::commands {
namespace {

namespace stdfs = std::filesystem;
using test::FakeBin;
using test::FakePlatform;
using test::TempDir;

// Only npm is faked, and git_home provides the real git with local bare repositories. The token
// store, the fake platform and a temporary vault are set up fresh for each test.
struct SyncRun : ::testing::Test {
    FakeBin bin;
    test::GitHome git_home{bin};
    TempDir vault;
    test::MemoryTokenStore store;
    FakePlatform platform;
    CommandContext ctx;

    SyncRun() {
        bin.fake("npm");
        bin.env().set("VELK_FAKE_DATA", std::string(VELK_FAKES_DIR) + "/recordings");
        ctx.velk_dir = vault.path();
    }

    std::string bare(const std::string& name) { return git_home.bare(name); }
    std::string git(const std::string& dir, const std::vector<std::string>& args) { return git_home.git(dir, args); }

    // Port 1 on loopback stands in for the GitHub API and should refuse connections, so any API
    // call that is not redirected fails. An empty branch is filled in as "main".
    std::string run(cli::SyncArgs args, const std::string& github_api = "http://127.0.0.1:1") {
        if (args.branch.empty()) args.branch = "main";
        ui::TestStreams io;
        sync_flow(ctx, args, github_api);
        return io.out();
    }

    // The output's first lines, up to the captured snapshot; its id checked
    // against the vault.
    std::string head(const std::string& out) const {
        // Only an 8-character hex short id is printed.
        static const std::regex line("\n  ✓  snapshot ([0-9a-f]{8}) captured\n");
        std::smatch match;
        if (!std::regex_search(out, match, line)) {
            ADD_FAILURE() << "no captured snapshot in:\n" << out;
            return {};
        }
        // The quote is only on the left, so the short id must begin a quoted string in
        // machine.json.
        EXPECT_NE(test::read_text(vault / "machine.json").find("\"" + match[1].str()), std::string::npos);
        return "\n  ᛯ  SYNC — one command, every realm\n  " + ui::horizontal_rule() + "\n  ✓  snapshot " +
               match[1].str() + " captured\n";
    }

    static std::string closing(const std::string& platform_cell, const std::string& github_cell) {
        return "\n  ᛯ  synced → platform " + platform_cell + " · github " + github_cell + "\n\n";
    }
    static std::string pushed(const std::string& branch) {
        return "\n  ✓  Durazer crossed — pushed to branch " + branch + "\n\n";
    }
};

TEST_F(SyncRun, NothingConnectedSkipsBothLegs) {
    const std::string out = run({});
    EXPECT_EQ(out, head(out) +
                       "  ·  platform: not connected (velk login)\n"
                       "  ·  github: not configured (velk config github)\n" +
                       closing("skipped", "skipped"));
    // With no remote configured, no repository is created in the vault.
    EXPECT_FALSE(stdfs::exists(vault / ".git"));
}

TEST_F(SyncRun, ARateLimitedUploadFailsItsLegAndGitHubStillRuns) {
    platform_service::store_login(vault.path(), platform.url(), "tok");
    platform.reply("POST", "/api/ingest", {{429, "{}"}});
    // Reloading after store_login picks up the platform URL and token key that the login just
    // stored.
    ctx.config = config_service::load(vault.path());
    const std::string remote = bare("vault.git");
    ctx.config.sync.remote = remote;

    // The upload fails with 429, yet the GitHub leg still pushes. The message becomes the commit
    // subject and is also recorded in .history.
    const std::string out = run({.message = "nightly"});
    EXPECT_EQ(out, head(out) + "  ⚠  platform: upload failed — rate limited by the platform; try again shortly\n" +
                       pushed("main") + closing("✗", "✓"));
    EXPECT_EQ(git(remote, {"log", "-1", "--format=%s", "main"}), "nightly");
    EXPECT_NE(test::read_text(vault / ".history").find("\"nightly\""), std::string::npos);

    // Unchanged but for the new capture's own files: sent again. Then a
    // platform that accepts, and a GitHub that fails.
    platform.reply("POST", "/api/ingest", {{201, R"({"snapshotId":"s"})"}});
    // The remote does not exist, so this time the push fails while the platform upload succeeds.
    ctx.config.sync.remote = (git_home.home() / "missing.git").string();
    const std::string second = run({});
    EXPECT_TRUE(second.starts_with(head(second) +
                                   "  ✓  platform: uploaded\n  ⚠  github: push failed — command `git"))
        << second;
    EXPECT_TRUE(second.ends_with(closing("✓", "✗")));
}

TEST_F(SyncRun, TheBranchOptionAndTheConfiguredBranch) {
    struct Case {
        std::string option;
        std::string configured;
        std::string pushed_to;
    };
    // A branch option of "main" gives way to the configured branch, and any other option wins. So
    // main with trunk pushes to trunk, while feature with trunk pushes to feature.
    for (const Case& c : std::vector<Case>{{"main", "trunk", "trunk"}, {"feature", "trunk", "feature"}, {"main", "main", "main"}}) {
        const std::string remote = bare("b-" + c.option + "-" + c.configured + ".git");
        ctx.config.sync.branch = c.configured;
        ctx.config.github.repository_url = remote;
        const std::string out = run({.branch = c.option});
        EXPECT_EQ(out, head(out) + "  ·  platform: not connected (velk login)\n" + pushed(c.pushed_to) +
                           closing("skipped", "✓"))
            << c.option;
        // The remote branch must point at the vault's HEAD, so what was pushed is the vault's
        // newest commit.
        EXPECT_EQ(git(remote, {"rev-parse", c.pushed_to}), git(vault.path().string(), {"rev-parse", "HEAD"}))
            << c.option;
    }
}

TEST_F(SyncRun, TheRemoteOptionWinsAndCreationNeedsNoRemote) {
    const std::string given = bare("given.git");
    ctx.config.sync.remote = bare("configured.git");
    ctx.config.github.repository_url = bare("github.git");
    run({.remote = given});
    // The remote option beats both the configured sync remote and the GitHub repository URL.
    EXPECT_EQ(git(vault.path().string(), {"remote", "get-url", "origin"}), given);

    TempDir other;
    ctx.velk_dir = other.path();
    ctx.config = VelkConfig{};
    FakePlatform github;
    const std::string created = bare("created.git");
    github.reply("POST", "/user/repos", {{201, nlohmann::json{{"clone_url", created}}.dump()}});
    const std::string out =
        run({.create_private_repo = true, .github_repo = "mine", .github_token = "t"}, github.url());
    EXPECT_TRUE(out.ends_with(pushed("main") + closing("skipped", "✓"))) << out;
    EXPECT_EQ(github.requests().size(), 1u);
    EXPECT_EQ(git(created, {"rev-list", "--count", "main"}), "1");
}

}  // namespace
}  // namespace velk::commands
