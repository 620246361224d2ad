// `config`, `sync` and `update` as the real binary runs them, without a
// terminal: nothing is asked, the GitHub leg goes over the real git to a
// local bare repository, and what would need GitHub's own servers runs in a
// network namespace of its own, where no address but loopback exists.

#include <gtest/gtest.h>

#include <regex>

#include "e2e/realm.hpp"
#include "support/test_support.hpp"

namespace velk::test {
namespace {

namespace stdfs = std::filesystem;

const std::string k_unshare = "/usr/bin/unshare";

// Whether a program can be run with no network but loopback.
bool offline_possible() {
    static const bool possible =
        stdfs::exists(k_unshare) && run_process({k_unshare, "-rn", "/bin/true"}, {{}, std::nullopt, ""}).status == 0;
    return possible;
}

struct CommandsRealm : Realm {
    ProcessResult velk_offline(std::vector<std::string> args) {
        args.insert(args.begin(), {k_unshare, "-rn", velk_binary(), "--velk-dir", vault.path().string()});
        return run_process(args, {env, std::nullopt, ""});
    }
    // The real git, with a home and global settings of its own.
    void use_real_git() {
        stdfs::remove(bin / "git");
        stdfs::create_symlink("/usr/bin/git", bin / "git");
        env["GIT_CONFIG_GLOBAL"] = (home / "global.gitconfig").string();
        env["GIT_CONFIG_NOSYSTEM"] = "1";
        write_text(home / "global.gitconfig", "[user]\n\tname = Velk Test\n\temail = velk@example.test\n");
    }
    std::string git(const std::string& dir, const std::vector<std::string>& args) {
        std::vector<std::string> argv{"/usr/bin/git", "-C", dir};
        argv.insert(argv.end(), args.begin(), args.end());
        auto r = run_process(argv, {env, std::nullopt, ""});
        EXPECT_EQ(r.status, 0) << r.err;
        while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
        return r.out;
    }
};

TEST(ConfigE2e, ShowAndTheNonInteractiveErrorsWithNothingStored) {
    CommandsRealm realm;
    auto json = realm.velk({"config", "show", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.err, "");
    EXPECT_TRUE(json.out.starts_with("{\n  \"storage_dir\": null,\n  \"snapshot\": {\n    \"keep_last\": null\n  },"))
        << json.out;
    EXPECT_NE(json.out.find("  \"github\": {\n    \"repository_url\": null,\n    \"branch\": \"main\",\n"
                            "    \"token_key\": null\n  },\n  \"platform\": {\n    \"url\": null,\n"),
              std::string::npos)
        << json.out;
    EXPECT_TRUE(json.out.ends_with("    \"upload_on_snapshot\": false\n  }\n}\n")) << json.out;
    const std::string stored = read_text(realm.vault / "config.yaml");

    auto text = realm.velk({"config", "show"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(text.out.starts_with("\n  ᛏ  CONFIG — runes carved into the vault\n")) << text.out;
    EXPECT_NE(text.out.find("github:\n  repository_url: null\n"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("platform: connected"), std::string::npos);

    // Standard input is no terminal: nothing is asked; what is missing is
    // named in turn, the repository (or address) before the token.
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string error;
    };
    for (const Case& c : std::vector<Case>{
             {{"config", "github"}, {}, "--repo is required in non-interactive mode"},
             {{"config", "github"}, {{"GITHUB_TOKEN", "ghp_x"}}, "--repo is required in non-interactive mode"},
             {{"config", "github", "--repo", "https://github.com/me/vault"}, {},
              "--token or GITHUB_TOKEN is required in non-interactive mode"},
             {{"config", "platform"}, {{"VELK_PLATFORM_TOKEN", "velk_x"}}, "--url is required in non-interactive mode"},
             {{"config", "platform"}, {{"VELK_PLATFORM_URL", "http://127.0.0.1:9"}},
              "--token or VELK_PLATFORM_TOKEN is required in non-interactive mode"},
             {{"config", "platform", "--url", "http://127.0.0.1:9"}, {},
              "--token or VELK_PLATFORM_TOKEN is required in non-interactive mode"},
         }) {
        auto env = realm.env;
        env.insert(c.env.begin(), c.env.end());
        std::vector<std::string> args{"--velk-dir", realm.vault.path().string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = run_velk(args, env);
        EXPECT_EQ(r.status, 1) << c.args.back();
        EXPECT_EQ(r.out, "") << c.args.back();
        EXPECT_EQ(r.err, "Error: " + c.error + "\n") << c.args.back();
    }
    EXPECT_EQ(read_text(realm.vault / "config.yaml"), stored);
}

// A token that no header can carry is refused before anything is sent.
TEST(ConfigE2e, AnUnsendableGitHubTokenStoresNothing) {
    if (!offline_possible()) GTEST_SKIP() << "no network namespace can be made here";
    CommandsRealm realm;
    ASSERT_EQ(realm.velk({"config", "show", "--json"}).status, 0);
    const std::string stored = read_text(realm.vault / "config.yaml");
    realm.env["GITHUB_TOKEN"] = "ghp_a\nb";
    auto r = realm.velk_offline({"config", "github", "--repo", "https://github.com/me/vault"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "Error: invalid GitHub token header") << r.err;
    EXPECT_EQ(r.err.find("ghp_a"), std::string::npos) << "no token in the output";
    EXPECT_EQ(read_text(realm.vault / "config.yaml"), stored);
}

TEST(SyncE2e, NothingConnectedSkipsBothLegs) {
    CommandsRealm realm;
    auto r = realm.velk({"sync"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::regex_search(r.out, std::regex("^\n  ᛯ  SYNC — one command, every realm\n  (─)+\n"
                                                    "  ✓  snapshot [0-9a-f]{8} captured\n")))
        << r.out;
    EXPECT_TRUE(r.out.ends_with("  ·  platform: not connected (velk login)\n"
                                "  ·  github: not configured (velk config github)\n"
                                "\n  ᛯ  synced → platform skipped · github skipped\n\n"))
        << r.out;
    EXPECT_TRUE(stdfs::is_regular_file(realm.vault / "machine.json"));
    EXPECT_FALSE(stdfs::exists(realm.vault / ".git"));
}

TEST(SyncE2e, TheGitHubLegPushesTheVaultAndReportsAFailedPush) {
    CommandsRealm realm;
    realm.use_real_git();
    const std::string remote = (realm.home / "vault.git").string();
    ASSERT_EQ(run_process({"/usr/bin/git", "init", "--bare", "-q", remote}, {realm.env, std::nullopt, ""}).status, 0);

    auto first = realm.velk({"sync", "--remote", remote, "--message", "first crossing"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(first.out.ends_with("  ·  platform: not connected (velk login)\n"
                                    "\n  ✓  Durazer crossed — pushed to branch main\n\n"
                                    "\n  ᛯ  synced → platform skipped · github ✓\n\n"))
        << first.out;
    EXPECT_EQ(realm.git(remote, {"log", "-1", "--format=%s", "main"}), "first crossing");
    EXPECT_EQ(realm.git(remote, {"ls-tree", "--name-only", "main", "machine.json"}), "machine.json");

    // The next capture changes the vault: a second commit with the default message.
    auto second = realm.velk({"backup", "--remote", remote});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(std::regex_match(realm.git(remote, {"log", "-1", "--format=%s", "main"}),
                                 std::regex("Velk snapshot \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC")));
    EXPECT_EQ(realm.git(remote, {"rev-list", "--count", "main"}), "2");

    auto failed = realm.velk({"sync", "--remote", (realm.home / "missing.git").string()});
    EXPECT_EQ(failed.status, 0) << failed.err;
    EXPECT_NE(failed.out.find("  ⚠  github: push failed — command `git"), std::string::npos) << failed.out;
    EXPECT_TRUE(failed.out.ends_with("\n  ᛯ  synced → platform skipped · github ✗\n\n")) << failed.out;
    EXPECT_EQ(realm.git(remote, {"rev-list", "--count", "main"}), "2");
}

// velk's own credential fallbacks are never captured: neither the vault's
// documents, nor its scripts, nor any object of the backup holds them, while
// the other variables are captured and backed up as before.
TEST(SyncE2e, VelksOwnTokensStayOutOfTheVaultAndTheBackup) {
    CommandsRealm realm;
    realm.use_real_git();
    const std::string github_token = "ghp_e2eGitHubTokenNeverCaptured0123";
    const std::string platform_token = "vpt_e2ePlatformTokenNeverCaptured0123";
    realm.env["GITHUB_TOKEN"] = github_token;
    realm.env["VELK_PLATFORM_TOKEN"] = platform_token;
    realm.env["KEPT_SETTING"] = "kept-value-4711";
    const std::string remote = (realm.home / "vault.git").string();
    ASSERT_EQ(run_process({"/usr/bin/git", "init", "--bare", "-q", remote}, {realm.env, std::nullopt, ""}).status, 0);

    auto snap = realm.velk({"snapshot"});
    ASSERT_EQ(snap.status, 0) << snap.err;
    auto sync = realm.velk({"sync", "--remote", remote});
    ASSERT_EQ(sync.status, 0) << sync.err;
    EXPECT_NE(sync.out.find("pushed to branch main"), std::string::npos) << sync.out;

    std::vector<stdfs::path> files = {realm.vault / "env.json", realm.vault / "restore.ps1"};
    for (const auto& e : stdfs::directory_iterator(realm.vault / "history")) files.push_back(e.path() / "env.json");
    ASSERT_EQ(files.size(), 4u) << "two snapshots";
    for (const auto& file : files) {
        const std::string text = read_text(file);
        EXPECT_EQ(text.find(github_token), std::string::npos) << file;
        EXPECT_EQ(text.find(platform_token), std::string::npos) << file;
        EXPECT_NE(text.find("kept-value-4711"), std::string::npos) << file;
    }
    const std::string pushed = realm.git(remote, {"log", "-p", "--all"});
    EXPECT_EQ(pushed.find(github_token), std::string::npos);
    EXPECT_EQ(pushed.find(platform_token), std::string::npos);
    EXPECT_NE(pushed.find("kept-value-4711"), std::string::npos);
}

// The release lookup goes to GitHub's API, whose address is fixed: with no
// network it fails at once, and nothing is downloaded, written or started.
TEST(UpdateE2e, WithoutNetworkTheLookupFailsAndNothingIsStaged) {
    if (!offline_possible()) GTEST_SKIP() << "no network namespace can be made here";
    CommandsRealm realm;
    TempDir temp;
    realm.env["TMPDIR"] = temp.path().string();
    write_text(realm.bin / "powershell", "#!/bin/sh\ntouch \"$HOME/worker-started\"\n");
    stdfs::permissions(realm.bin / "powershell", stdfs::perms::owner_all);
    for (const bool check : {true, false}) {
        auto r = realm.velk_offline(check ? std::vector<std::string>{"update", "--check"}
                                          : std::vector<std::string>{"update"});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_TRUE(r.out.starts_with("\n  ᛗ  UPDATE — renew Vedudoz\n")) << r.out;
        EXPECT_EQ(r.out.find("Vedudoz is whole"), std::string::npos) << r.out;
        EXPECT_TRUE(r.err.starts_with("Error: ")) << r.err;
        EXPECT_NE(r.err.find("api.github.com"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(stdfs::is_empty(temp.path()));
    EXPECT_FALSE(stdfs::exists(realm.home / "worker-started"));
}

}  // namespace
}  // namespace velk::test
