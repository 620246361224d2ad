// The GitHub backup with the real git: local bare repositories stand in for
// GitHub's, a loopback stand-in for its REST API.

#include "services/sync_service.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/process.hpp"
#include "support/error_chain.hpp"
#include "support/fake_platform.hpp"
#include "support/test_support.hpp"
#include "support/test_env.hpp"

namespace velk::sync_service {
namespace {

namespace stdfs = std::filesystem;
using test::chain_of;
using test::FakeBin;
using test::FakePlatform;
using test::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// A machine with git, a velk directory holding one file, and a place for
// bare repositories. New repositories start on another branch than the one
// synced, so that the rename shows.
struct Machine {
    // Members are initialised in declaration order, so bin has to stay above home, which is built
    // from it.
    FakeBin bin;
    test::GitHome home{bin};
    TempDir velk;
    Machine() {
        bin.env().set("ProgramFiles", std::nullopt);
        bin.env().set("ProgramFiles(x86)", std::nullopt);
        // This is global config, so it reaches every repository git creates during the test. The
        // HEAD checks below therefore prove that sync renamed the branch away from scratch.
        process::run_checked("git", {"config", "--global", "init.defaultBranch", "scratch"});
        // This is the only file a first commit holds. The ls-tree and show checks below compare
        // against it.
        test::write_text(velk / "config.yaml", "snapshot: {}\n");
    }

    std::string bare(const std::string& name) { return home.bare(name); }
    std::string git(const stdfs::path& dir, std::vector<std::string> args) { return home.git(dir, std::move(args)); }
    // Returns git's exit code instead of its output, so a test can assert that a command failed,
    // as the rev-parse --verify check does.
    int git_code(const stdfs::path& dir, std::vector<std::string> args) {
        // Prepending -C makes git work in dir whatever the current folder is.
        args.insert(args.begin(), {"-C", dir.string()});
        return process::run_command("git", args).code;
    }
    // Builds options aimed at this machine's velk folder. A nullopt remote gives sync no URL, so
    // it has to use whatever origin the repository already has.
    SyncOptions options(std::optional<std::string> remote, std::string branch = "main") {
        SyncOptions o;
        o.remote = std::move(remote);
        o.dir = velk.path();
        o.branch = std::move(branch);
        return o;
    }
};

TEST(SyncServiceTest, DefaultCommitMessage) {
    using namespace std::chrono;
    // The 700 ms part is dropped from the message: the expected text stops at whole seconds.
    const UtcTime at = sys_days{2025y / January / 31} + 8h + 5min + 9s + 700ms;
    EXPECT_EQ(default_commit_message(at), "Velk snapshot 2025-01-31 08:05:09 UTC");
}

TEST(SyncServiceTest, FirstRunPushesAndAnUnchangedRunSendsNothing) {
    Machine m;
    const std::string remote = m.bare("vault.git");

    // One call does everything here: it initialises the folder, adds origin, commits and pushes.
    EXPECT_EQ(sync(m.options(remote)), SyncOutcome::pushed);
    EXPECT_EQ(m.git(m.velk.path(), {"rev-parse", "--abbrev-ref", "HEAD"}), "main");
    EXPECT_EQ(m.git(m.velk.path(), {"remote", "get-url", "origin"}), remote);
    // Matched by pattern because the default message carries the time of the run.
    EXPECT_THAT(m.git(remote, {"log", "-1", "--format=%s", "main"}),
                MatchesRegex("Velk snapshot [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} UTC"));
    EXPECT_EQ(m.git(remote, {"show", "main:config.yaml"}), "snapshot: {}");

    // There is no change since the last push, so there is no new commit and nothing to push: the
    // count below stays at 1.
    EXPECT_EQ(sync(m.options(remote)), SyncOutcome::nothing_to_send);
    EXPECT_EQ(m.git(m.velk.path(), {"rev-list", "--count", "HEAD"}), "1");

    // A change is committed with the message given, verbatim, and pushed.
    test::write_text(m.velk / "history.txt", "one\n");
    // With no URL, sync reuses the origin set by the first run.
    auto o = m.options(std::nullopt);
    o.message = "  tagged: ✓  ";
    EXPECT_EQ(sync(o), SyncOutcome::pushed);
    // The blanks around the given message do not reach the logged body.
    EXPECT_EQ(m.git(remote, {"log", "-1", "--format=%B", "main"}), "tagged: ✓");
    EXPECT_EQ(m.git(remote, {"rev-list", "--count", "main"}), "2");
}

TEST(SyncServiceTest, ACommitWhosePushFailedIsSentByTheNextRun) {
    Machine m;
    // Nothing exists at this path yet, so the first push cannot succeed.
    const std::string remote = (m.home.home() / "later.git").string();

    const auto chain = chain_of([&] { sync(m.options(remote)); });
    ASSERT_EQ(chain.size(), 1u);
    // The error quotes the failing git command and git's exit code 128.
    EXPECT_THAT(chain[0], HasSubstr("push -u origin main` failed with exit code 128"));
    // The commit is made before the push and stays even though the push failed.
    EXPECT_EQ(m.git(m.velk.path(), {"rev-list", "--count", "HEAD"}), "1");

    m.bare("later.git");
    // No file changed, yet the result is pushed. The commit left by the failed run is what goes
    // out, and the count at the end shows no second commit was made.
    EXPECT_EQ(sync(m.options(std::nullopt)), SyncOutcome::pushed);
    EXPECT_EQ(m.git(remote, {"rev-parse", "main"}), m.git(m.velk.path(), {"rev-parse", "HEAD"}));
    EXPECT_EQ(sync(m.options(std::nullopt)), SyncOutcome::nothing_to_send);
    EXPECT_EQ(m.git(m.velk.path(), {"rev-list", "--count", "HEAD"}), "1");
}

// A repository that already has remotes, none of them named origin.
TEST(SyncServiceTest, RemotesWithoutOriginCommitLocallyThenFail) {
    Machine m;
    m.git(m.velk.path(), {"init", "-q"});
    const std::string old_remote = m.bare("old.git");
    m.git(m.velk.path(), {"remote", "add", "origin-old", old_remote});
    m.git(m.velk.path(), {"remote", "add", "upstream", old_remote});

    // Only a remote named origin counts. The commit still happens first, as the message says and
    // the count confirms.
    EXPECT_THAT(chain_of([&] { sync(m.options(std::nullopt)); }),
                ElementsAre("no GitHub remote configured — run `velk config github` first (snapshot is committed "
                            "locally)"));
    EXPECT_EQ(m.git(m.velk.path(), {"rev-list", "--count", "HEAD"}), "1");
    // The other remotes were left untouched: main never reached them.
    EXPECT_NE(m.git_code(old_remote, {"rev-parse", "--verify", "--quiet", "main"}), 0);

    // With a URL, origin is added beside them and the local commit goes there.
    const std::string remote = m.bare("new.git");
    EXPECT_EQ(sync(m.options(remote)), SyncOutcome::pushed);
    // git lists remotes sorted by name, so origin comes first.
    EXPECT_EQ(m.git(m.velk.path(), {"remote"}), "origin\norigin-old\nupstream");
    EXPECT_EQ(m.git(remote, {"rev-parse", "main"}), m.git(m.velk.path(), {"rev-parse", "HEAD"}));
}

// The lock and what an interrupted capture or import leaves (a temporary
// file beside its target, a staging folder under "temp") never reach a
// commit; "temp" deeper down is vault content like any other folder.
TEST(SyncServiceTest, TheLockAndCrashLeftoversStayOutOfTheBackup) {
    Machine m;
    const std::string remote = m.bare("vault.git");
    test::write_text(m.velk / ".history.lock", "");
    test::write_text(m.velk / "x.tmp-1", "half");
    stdfs::create_directories(m.velk / "temp" / "staging-1");
    test::write_text(m.velk / "temp" / "staging-1" / "env.json", "{}");
    stdfs::create_directories(m.velk / "history" / "h1");
    test::write_text(m.velk / "history" / "h1" / "env.json", "{}");
    test::write_text(m.velk / "history" / "h1" / "env.json.tmp-42", "{");
    stdfs::create_directories(m.velk / "notes" / "temp");
    test::write_text(m.velk / "notes" / "temp" / "kept.txt", "x\n");

    EXPECT_EQ(sync(m.options(remote)), SyncOutcome::pushed);
    // Only three paths reach the remote: the lock, both tmp- leftovers and the top-level temp
    // staging folder are gone, while notes/temp stays.
    EXPECT_EQ(m.git(remote, {"ls-tree", "-r", "--name-only", "main"}),
              "config.yaml\nhistory/h1/env.json\nnotes/temp/kept.txt");
    // The --ignored listing with its !! marks shows those leftovers are excluded, not deleted.
    // temp/ matches only at the top because the pattern starts with a slash.
    EXPECT_EQ(m.git(m.velk.path(), {"status", "--porcelain", "--ignored"}),
              "!! .history.lock\n!! history/h1/env.json.tmp-42\n!! temp/\n!! x.tmp-1");
}

// The patterns go into the repository's own exclude file once, after the
// user's lines; a ".git" that is a file (a worktree) is left alone.
TEST(SyncServiceTest, TheExcludeFileKeepsTheUsersLinesAndGainsEachPatternOnce) {
    Machine m;
    m.git(m.velk.path(), {"init", "-q"});
    const stdfs::path exclude = m.velk / ".git" / "info" / "exclude";
    // Removing the info folder as well forces ensure_repo to create both the folder and the file.
    stdfs::remove(exclude);
    stdfs::remove(exclude.parent_path());
    ensure_repo(std::nullopt, m.velk.path(), "main");
    EXPECT_EQ(test::read_text(exclude), "/.history.lock\n/temp/\n*.tmp-*\n");

    // The user's file has no final newline and ends in a /temp/ line with trailing blanks.
    test::write_text(exclude, "# mine\n*.bak\n/temp/  ");
    const std::string remote = m.bare("vault.git");
    EXPECT_EQ(sync(m.options(remote)), SyncOutcome::pushed);
    // A newline is added after the user's last line and only the two missing patterns follow. The
    // blank-padded /temp/ line counts as already present, so it is not appended again.
    const std::string expected = "# mine\n*.bak\n/temp/  \n/.history.lock\n*.tmp-*\n";
    EXPECT_EQ(test::read_text(exclude), expected);
    test::write_text(m.velk / "more.txt", "x\n");
    // A second sync appends nothing, so the exclude file stays the same.
    EXPECT_EQ(sync(m.options(remote)), SyncOutcome::pushed);
    EXPECT_EQ(test::read_text(exclude), expected);
    EXPECT_EQ(m.git(remote, {"ls-tree", "--name-only", "main"}), "config.yaml\nmore.txt");

    m.git(m.velk.path(), {"worktree", "add", "-q", (m.home.home() / "wt").string()});
    const std::string before = test::read_text(exclude);
    // In the worktree, .git is a file, not a folder. ensure_repo adds nothing there, and the main
    // repository's exclude file is unchanged.
    ensure_repo(std::nullopt, m.home.home() / "wt", "side");
    EXPECT_TRUE(stdfs::is_regular_file(m.home.home() / "wt" / ".git"));
    EXPECT_EQ(test::read_text(exclude), before);
}

TEST(SyncServiceTest, AGivenUrlReplacesOriginAndTheBranchIsRenamed) {
    Machine m;
    const std::string first = m.bare("first.git");
    const std::string second = m.bare("second.git");
    // The first push lands on main in first.git.
    EXPECT_EQ(sync(m.options(first)), SyncOutcome::pushed);

    test::write_text(m.velk / "more.txt", "x\n");
    // New URL and new branch in one run: origin is repointed and the local branch renamed to
    // trunk.
    EXPECT_EQ(sync(m.options(second, "trunk")), SyncOutcome::pushed);
    EXPECT_EQ(m.git(m.velk.path(), {"remote", "get-url", "origin"}), second);
    EXPECT_EQ(m.git(m.velk.path(), {"rev-parse", "--abbrev-ref", "HEAD"}), "trunk");
    // The count of 2 shows the whole history went to the new remote, not just the latest commit.
    EXPECT_EQ(m.git(second, {"rev-list", "--count", "trunk"}), "2");
}

TEST(SyncServiceTest, AnEmptyMessageIsGitsToRefuse) {
    Machine m;
    auto o = m.options(m.bare("vault.git"));
    o.message = "";
    const auto chain = chain_of([&] { sync(o); });
    ASSERT_EQ(chain.size(), 1u);
    // The empty argument is passed straight through to git. Its quoted command ends in "-m `", and
    // git's own refusal, exit code 1, is the message.
    EXPECT_THAT(chain[0], HasSubstr("commit -m ` failed with exit code 1: Aborting commit due to empty commit message"));
}

TEST(SyncServiceTest, WithoutGit) {
    Machine m;
    FakeBin empty;
    // With the second FakeBin alive, git cannot be found, and both entry points fail with the same
    // message.
    EXPECT_THAT(chain_of([&] { sync(m.options("x")); }), ElementsAre("required command `git` was not found in PATH"));
    EXPECT_THAT(chain_of([&] { ensure_repo("x", m.velk.path(), "main"); }),
                ElementsAre("required command `git` was not found in PATH"));
    // The lookup fails before anything is written to the velk folder.
    EXPECT_FALSE(stdfs::exists(m.velk / ".git"));
}

TEST(SyncServiceTest, CreatesThePrivateRepositoryAndPushesThere) {
    Machine m;
    const std::string created = m.bare("created.git");
    FakePlatform github;
    // The stub answers creation with the clone URL of a local bare repository.
    github.reply("POST", "/user/repos", {{201, nlohmann::json{{"clone_url", created}}.dump()}});
    m.bin.env().set("GITHUB_TOKEN", "from-env");

    auto o = m.options(m.bare("given.git"));
    o.create_private_repo = true;
    o.github_repo = "dotfiles";
    o.github_api = github.url();
    EXPECT_EQ(sync(o), SyncOutcome::pushed);
    // The URL returned by creation replaces the one given in the options.
    EXPECT_EQ(m.git(m.velk.path(), {"remote", "get-url", "origin"}), created);
    EXPECT_EQ(m.git(created, {"rev-list", "--count", "main"}), "1");
    const auto requests = github.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("authorization"), "Bearer from-env");

    // The option wins over the environment.
    o.github_token = "from-option";
    // Each sync with creation turned on calls the API again, even when nothing needs to be sent;
    // the second request carries the option's token.
    EXPECT_EQ(sync(o), SyncOutcome::nothing_to_send);
    EXPECT_EQ(github.requests().at(1).header("authorization"), "Bearer from-option");
}

TEST(SyncServiceTest, CreationFailuresStopBeforeAnythingIsStaged) {
    struct Case {
        std::optional<std::string> token;
        std::optional<std::string> repo;
        int status;
        std::string message;
    };
    const std::string taken = R"({"message":"Repository creation failed."})";
    for (const Case& c : std::vector<Case>{
             {std::nullopt, std::nullopt, 201, "--create-private-repo requires --github-token or GITHUB_TOKEN"},
             {"t", std::nullopt, 201, "--create-private-repo requires --github-repo"},
             {"", "r", 422, "GitHub repository creation failed with 422 Unprocessable Entity: " + taken},
             {"a\nb", "r", 201, "invalid GitHub token header"},
         }) {
        Machine m;
        FakePlatform github;
        // Only the 422 case gets the "already taken" body; every other case sees a successful
        // reply.
        github.reply("POST", "/user/repos", {{c.status, c.status == 422 ? taken : R"({"clone_url":"x"})"}});
        auto o = m.options(std::nullopt);
        o.create_private_repo = true;
        o.github_token = c.token;
        o.github_repo = c.repo;
        o.github_api = github.url();
        const auto chain = chain_of([&] { sync(o); });
        ASSERT_FALSE(chain.empty());
        EXPECT_EQ(chain[0], c.message);
        // Only the third case reaches the API. A missing token, a missing repository name, or a
        // token that cannot go into a header all stop before any request.
        EXPECT_EQ(github.requests().size(), c.status == 422 ? 1u : 0u) << c.message;
        // The repository is initialised before creation is attempted, but config.yaml is still
        // untracked, so nothing was staged.
        EXPECT_TRUE(stdfs::exists(m.velk / ".git")) << c.message;
        EXPECT_EQ(m.git(m.velk.path(), {"status", "--porcelain"}), "?? config.yaml") << c.message;
    }
}

}  // namespace
}  // namespace velk::sync_service
