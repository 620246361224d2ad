// `velk config` in the test process: the GitHub and platform token checks
// against loopback stand-ins, the token store in memory, the real git with a
// local bare repository as GitHub, prompts scripted.

#include "commands/config.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/process.hpp"
#include "integrations/token_store.hpp"
#include "services/config_service.hpp"
#include "services/platform_service.hpp"
#include "support/error_chain.hpp"
#include "support/fake_platform.hpp"
#include "support/memory_token_store.hpp"
#include "ui/output.hpp"
#include "ui/streams.hpp"
#include "support/test_env.hpp"

namespace velk::commands {
namespace {

namespace stdfs = std::filesystem;
using test::chain_of;
using test::FakeBin;
using test::FakePlatform;
using test::TempDir;
using ::testing::ElementsAre;

// Connects config_flow to an in-memory token store, two FakePlatform servers for GitHub and the
// platform, a scripted prompter and a temporary vault. git runs against the home set up by
// test::GitHome.
struct ConfigRun : ::testing::Test {
    FakeBin bin;
    // GitHome is built from bin, so bin must be declared first, because members are initialised in
    // declaration order.
    test::GitHome home{bin};
    TempDir vault;
    test::MemoryTokenStore store;
    FakePlatform github;
    FakePlatform platform;
    ui::ScriptedPrompter prompter;

    // Settings are reloaded from the vault on each run, so a run sees what the previous one saved.
    CommandContext context() { return {config_service::load(vault.path()), vault.path()}; }

    std::string run(cli::ConfigSubcommand command, bool interactive = false) {
        ui::TestStreams io;
        // github.url() is passed as the GitHub API base, so the token check reaches the github
        // FakePlatform.
        config_flow(context(), {std::move(command)}, prompter, interactive, github.url());
        return io.out();
    }
};

// Branch is main. With the fourth flag set, missing values are errors rather than prompts, as the
// first test shows. The fifth flag, push, is off.
cli::ConfigGithubArgs github_args(std::optional<std::string> repo, std::optional<std::string> token) {
    return {std::move(repo), "main", std::move(token), true, false};
}

// Missing values are reported one at a time, the repository or URL before the token. Each failure
// happens before any token check, prompt, stored secret or config file.
TEST_F(ConfigRun, NonInteractiveRunsNameWhatIsMissingRepositoryFirst) {
    struct Case {
        cli::ConfigSubcommand command;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{
             {github_args(std::nullopt, std::nullopt), "--repo is required in non-interactive mode"},
             {github_args("https://x/r.git", std::nullopt), "--token or GITHUB_TOKEN is required in non-interactive mode"},
             {cli::ConfigPlatformArgs{std::nullopt, std::nullopt, false, true}, "--url is required in non-interactive mode"},
             {cli::ConfigPlatformArgs{"https://p", std::nullopt, false, true},
              "--token or VELK_PLATFORM_TOKEN is required in non-interactive mode"},
         }) {
        // chain_of collects the message chain of the thrown error; exactly one message is expected
        // here.
        EXPECT_THAT(chain_of([&] { run(c.command, true); }), ElementsAre(c.message));
    }
    EXPECT_TRUE(store.entries.empty());
    EXPECT_TRUE(github.requests().empty());
    EXPECT_TRUE(platform.requests().empty());
    EXPECT_TRUE(prompter.asked().empty());
    EXPECT_FALSE(stdfs::exists(vault / "config.yaml"));
}

TEST_F(ConfigRun, GitHubStoresTheTokenUnderTheTrimmedLowerCasedUrlAndKeepsTheUrlAsEntered) {
    // One 200 reply whose login names the connected user.
    github.reply("GET", "/user", {{200, R"({"login":"ada","id":1})"}});
    const std::string url = " HTTPS://GitHub.com/Ada/Vault.git ";
    const std::string out = run(github_args(url, "tok"));
    EXPECT_EQ(out, "\n  ✓  Durazer raised — connected as ada\n"
                   "    repo    " + url + "\n"
                   "    branch  main\n"
                   "  →  run velk sync (or velk backup) to cross the Durazer\n\n");
    EXPECT_EQ(store.entries, (std::map<std::string, std::string>{{"github:https://github.com/ada/vault.git", "tok"}}));
    const auto config = config_service::load(vault.path());
    EXPECT_EQ(config.github.repository_url, url);
    EXPECT_EQ(config.github.token_key, "github:https://github.com/ada/vault.git");
    EXPECT_EQ(config.sync.remote, url);
    EXPECT_EQ(config.sync.branch, "main");
    // With push off, no git repository is created in the vault.
    EXPECT_FALSE(stdfs::exists(vault / ".git"));
    const auto requests = github.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // The token is sent as a Bearer authorization header, with GitHub's JSON accept type.
    EXPECT_EQ(requests[0].header("authorization"), "Bearer tok");
    EXPECT_EQ(requests[0].header("accept"), "application/vnd.github+json");
}

// A 401 fails with its status and body. A token holding a newline fails before any request, since
// it cannot go into a header. So only one request reaches the server, and nothing is stored.
TEST_F(ConfigRun, ARejectedOrUnsendableTokenStoresNothing) {
    github.reply("GET", "/user", {{401, R"({"message":"Bad credentials"})"}});
    EXPECT_THAT(chain_of([&] { run(github_args("https://x/r.git", "bad")); }),
                ElementsAre(R"(GitHub authentication failed with 401 Unauthorized: {"message":"Bad credentials"})"));
    EXPECT_THAT(chain_of([&] { run(github_args("https://x/r.git", "a\nb")); }),
                ElementsAre("invalid GitHub token header", "header `authorization` holds a control character"));
    EXPECT_EQ(github.requests().size(), 1u);
    EXPECT_TRUE(store.entries.empty());
    EXPECT_FALSE(stdfs::exists(vault / "config.yaml"));
}

// With nothing given, the flow asks for the URL, branch, hidden token, git initialisation and
// push, in that order. It then commits and pushes to a local bare repository.
TEST_F(ConfigRun, InteractiveAsksInTurnInitialisesAndPushes) {
    github.reply("GET", "/user", {{200, R"({"login":"ada"})"}});
    const std::string remote = home.bare("vault.git");
    // Answers are used in the order asked; the empty branch answer takes the default, main.
    prompter.answer_text(remote).answer_text("").answer_hidden("tok").answer_confirm(true).answer_confirm(true);
    const std::string out = run(cli::ConfigGithubArgs{std::nullopt, "main", std::nullopt, false, false}, true);
    // The push report comes before the connection summary.
    EXPECT_EQ(out, "\n  ✓  Durazer crossed — pushed to branch main\n\n"
                   "\n  ✓  Durazer raised — connected as ada\n"
                   "    repo    " + remote + "\n"
                   "    branch  main\n"
                   "  ✓  initial backup pushed across the Durazer\n\n");
    const auto asked = prompter.prompts();
    ASSERT_EQ(asked.size(), 5u);
    EXPECT_EQ(asked[0].prompt, "GitHub repository URL");
    EXPECT_EQ(asked[1].prompt, "Branch");
    EXPECT_EQ(asked[1].default_value, "main");
    EXPECT_EQ(asked[2].prompt, "GitHub token");
    EXPECT_EQ(asked[3].prompt, "Initialize local snapshot git repository now?");
    EXPECT_EQ(asked[3].default_yes, true);
    EXPECT_EQ(asked[4].prompt, "Push current Velk state to GitHub now?");
    EXPECT_EQ(asked[4].default_yes, false);
    // The real git confirms the pushed commit message on main.
    EXPECT_EQ(process::run_checked("git", {"-C", remote, "log", "-1", "--format=%s", "main"}).stdout_text,
              "Configure GitHub sync");

    // Another branch: config.yaml changes with it and goes to that branch.
    prompter.answer_confirm(false).answer_confirm(true);
    // Only two confirmations are queued here, because the repository, branch and token are all
    // given.
    const std::string again = run(cli::ConfigGithubArgs{remote, "trunk", "tok", false, false}, true);
    EXPECT_TRUE(again.starts_with("\n  ✓  Durazer crossed — pushed to branch trunk\n")) << again;
}

// The push to a missing repository fails after the token and config were saved, and the first
// message of the chain says so.
TEST_F(ConfigRun, APushThatFailsSaysWhatWasSaved) {
    github.reply("GET", "/user", {{200, R"({"login":"ada"})"}});
    const auto chain = chain_of([&] {
        run(cli::ConfigGithubArgs{(home.home() / "missing.git").string(), "main", "tok", true, true});
    });
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0], "failed to push Velk state after GitHub configuration");
    EXPECT_EQ(store.entries.size(), 1u);
    // The repository URL was saved even though the push failed.
    EXPECT_TRUE(config_service::load(vault.path()).github.repository_url);
}

// JSON output prints every setting, nulls included, and does not contact the platform even with a
// stored login.
TEST_F(ConfigRun, ShowJsonIsTheWholeRecordAndNeverAsksThePlatform) {
    // store_login records the URL in the config and the token key velk-platform:<url>, as the
    // expected JSON shows.
    platform_service::store_login(vault.path(), platform.url(), "tok");
    const std::string out = run(cli::ConfigShowArgs{true});
    EXPECT_EQ(out, R"({
  "storage_dir": null,
  "snapshot": {
    "keep_last": null
  },
  "restore": {
    "package_managers": [
      "winget",
      "chocolatey",
      "scoop",
      "npm",
      "pip",
      "cargo",
      "pipx",
      "pnpm",
      "yarn",
      "dotnet",
      "go",
      "uv"
    ],
    "restore_user_environment": true,
    "restore_path": true,
    "restore_vscode_extensions": true,
    "restore_git_config": true,
    "restore_terminal_settings": true,
    "restore_powershell_profile": true,
    "restore_vscode_settings": true
  },
  "sync": {
    "branch": "main",
    "remote": null
  },
  "github": {
    "repository_url": null,
    "branch": "main",
    "token_key": null
  },
  "platform": {
    "url": ")" + platform.url() + R"(",
    "token_key": "velk-platform:)" + platform.url() + R"(",
    "upload_on_snapshot": false
  }
}
)");
    EXPECT_TRUE(platform.requests().empty());
}

// The text form prints the YAML under a heading. It checks the platform token only when both the
// URL and the token key are set.
TEST_F(ConfigRun, ShowChecksThePlatformTokenOnlyWhenConnected) {
    std::string rule;
    // The rule under the heading is 54 box-drawing characters.
    for (int i = 0; i < 54; ++i) rule += "─";
    EXPECT_EQ(run(cli::ConfigShowArgs{false}),
              "\n  ᛏ  CONFIG — runes carved into the vault\n  " + rule + "\n" + context().config.to_yaml() + "\n");
    // A URL without a token key is no connection: nothing is asked.
    VelkConfig half = context().config;
    half.platform.url = platform.url();
    config_service::save(vault.path(), half);
    EXPECT_TRUE(run(cli::ConfigShowArgs{false}).ends_with("upload_on_snapshot: false\n\n"));
    EXPECT_TRUE(platform.requests().empty());

    platform_service::store_login(vault.path(), platform.url(), "tok");
    platform.reply("GET", "/api/cli/me", {{200, R"({"email":"ada@example.com","userId":"u1"})"}});
    // With a login and a 200 reply, the email is shown.
    EXPECT_TRUE(run(cli::ConfigShowArgs{false}).ends_with("\n\n  ✓  platform: connected as ada@example.com\n"));
    // Clearing the store leaves the token key in the config but no token, which is reported as
    // invalid without any request; the single recorded request is the earlier check.
    store.entries.clear();
    EXPECT_TRUE(run(cli::ConfigShowArgs{false}).ends_with("\n\n  ⚠  platform: token invalid or unreachable (run velk login)\n"));
    EXPECT_EQ(platform.requests().size(), 1u);
}

// The token is checked, stored under velk-platform:<url>, and upload is set from the flag. A later
// rejected token leaves the previous one in the store.
TEST_F(ConfigRun, PlatformChecksStoresAndSwitchesUpload) {
    // Two replies are queued. The second, an empty object, serves the interactive run, which then
    // shows the URL in place of an email.
    platform.reply("GET", "/api/cli/me", {{200, R"({"email":"ada@example.com"})"}, {200, "{}"}});
    EXPECT_EQ(run(cli::ConfigPlatformArgs{platform.url(), "velk_t", true, true}),
              "\n  ✓  Platform connected — ada@example.com\n\n");
    EXPECT_TRUE(config_service::load(vault.path()).platform.upload_on_snapshot);
    EXPECT_EQ(store.entries.at("velk-platform:" + platform.url()), "velk_t");

    prompter.answer_text(platform.url()).answer_hidden("velk_u").answer_confirm(false);
    EXPECT_EQ(run(cli::ConfigPlatformArgs{std::nullopt, std::nullopt, false, false}, true),
              "\n  ✓  Platform connected — " + platform.url() + "\n\n");
    EXPECT_EQ(prompter.prompts().at(1).prompt, "Platform API token (velk_...)");
    EXPECT_FALSE(config_service::load(vault.path()).platform.upload_on_snapshot);

    // A 401 fails verification, and velk_u, stored by the prompted run, stays in place.
    platform.reply("GET", "/api/cli/me", {{401, "no"}});
    const auto chain = chain_of([&] { run(cli::ConfigPlatformArgs{platform.url(), "velk_bad", false, true}); });
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain[0], "could not verify the token with the platform");
    EXPECT_EQ(store.entries.at("velk-platform:" + platform.url()), "velk_u");
}

}  // namespace
}  // namespace velk::commands
