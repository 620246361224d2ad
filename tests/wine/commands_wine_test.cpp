// velk.exe init, config, sync and batmode under Wine: the PATH check against
// Wine's own reg.exe and the program's own folder, the settings with nothing
// stored, a sync whose platform leg goes to the loopback stand-in with the
// token in Wine's Credential Manager, and a launched program that writes into
// the file velk's output was sent to. Nothing here runs PowerShell: Wine's is
// a stub.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/fake_platform.hpp"
#include "support/test_support.hpp"
#include "wine/wine_support.hpp"

namespace velk::test {
namespace {

namespace stdfs = std::filesystem;

std::string wine_variable(const std::string& name) {
    auto shown = wine::run({"cmd", "/c", "echo %" + name + "%"});
    std::string value = shown.out;
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    if (shown.status != 0 || value.empty() || value.front() == '%') {
        throw std::runtime_error("cmd /c echo %" + name + "% failed: " + shown.out + shown.err);
    }
    return value;
}

struct WineCommands : ::testing::Test {
    TempDir root;
    ProcessResult velk(std::vector<std::string> args, const wine::Env& extra = {}) {
        args.insert(args.begin(), {"--velk-dir", wine::windows_path(root / "vault")});
        return wine::velk(args, extra, root.path());
    }
};

TEST_F(WineCommands, InitFindsItsFolderOnPathAndTheDefaultFolderInTheRegistry) {
    const std::string user_default = wine_variable("LOCALAPPDATA") + "\\Velk\\bin";
    const std::string exe_dir = wine::windows_path(wine::velk_exe().parent_path());
    {
        // The user's Path as written by hand: other case, a trailing "\".
        wine::RegValue path("HKCU\\Environment", "Path", "C:\\tools;" + user_default + "\\");
        auto fit = velk({"init"}, {{"WINEPATH", exe_dir}});
        ASSERT_EQ(fit.status, 0) << fit.out << fit.err;
        EXPECT_EQ(fit.out.find("current executable directory is missing"), std::string::npos) << fit.out;
        EXPECT_EQ(fit.out.find("persistent PATH is missing"), std::string::npos) << fit.out;
        EXPECT_EQ(fit.out.find("velk command is not available"), std::string::npos) << fit.out;
        EXPECT_NE(fit.out.find("    executable " + wine::windows_path(wine::velk_exe()) + "\n"), std::string::npos)
            << fit.out;
        EXPECT_TRUE(stdfs::is_directory(root / "vault" / "snapshots"));
    }
    // Neither folder anywhere: the first question goes to a terminal that
    // standard error is not.
    wine::RegValue path("HKCU\\Environment", "Path", "C:\\tools");
    auto asked = velk({"init"});
    EXPECT_EQ(asked.status, 1) << asked.out;
    EXPECT_NE(asked.out.find("  !  current executable directory is missing from PATH: " + exe_dir + "\n"),
              std::string::npos)
        << asked.out;
    EXPECT_EQ(asked.out.find("persistent PATH is missing"), std::string::npos) << "it stopped at the first question";
    EXPECT_NE(asked.err.find("not a terminal"), std::string::npos) << asked.err;
}

TEST_F(WineCommands, ConfigWithNothingStoredAndASyncWithNeitherLeg) {
    auto json = velk({"config", "show", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_TRUE(json.out.starts_with("{\n  \"storage_dir\": null,\n")) << json.out;
    EXPECT_NE(json.out.find("  \"platform\": {\n    \"url\": null,\n    \"token_key\": null,\n"), std::string::npos)
        << json.out;

    auto github = velk({"config", "github", "--repo", "https://github.com/me/vault"});
    EXPECT_EQ(github.status, 1);
    EXPECT_EQ(github.err, "Error: --token or GITHUB_TOKEN is required in non-interactive mode\n");
    auto platform = velk({"config", "platform"}, {{"VELK_PLATFORM_TOKEN", "velk_x"}});
    EXPECT_EQ(platform.status, 1);
    EXPECT_EQ(platform.err, "Error: --url is required in non-interactive mode\n");

    auto sync = velk({"sync"});
    ASSERT_EQ(sync.status, 0) << sync.err;
    EXPECT_NE(sync.out.find("SYNC — one command, every realm"), std::string::npos) << sync.out;
    EXPECT_TRUE(sync.out.ends_with("  ·  platform: not connected (velk login)\n"
                                   "  ·  github: not configured (velk config github)\n"
                                   "\n  ᛯ  synced → platform skipped · github skipped\n\n"))
        << sync.out;
    EXPECT_TRUE(stdfs::is_regular_file(root / "vault" / "machine.json"));
    EXPECT_FALSE(stdfs::exists(root / "vault" / ".git"));
}

TEST_F(WineCommands, ConfigPlatformThenSyncUploadsThroughTheCredentialManager) {
    FakePlatform fake;
    fake.reply("GET", "/api/cli/me", {{200, R"({"email":"ada@example.com"})"}});
    fake.reply("POST", "/api/ingest", {{201, R"({"snapshotId":"remote-7"})"}});

    auto configured = velk({"config", "platform", "--url", fake.url(), "--auto-upload"},
                           {{"VELK_PLATFORM_TOKEN", "wine-platform-token"}});
    ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
    EXPECT_EQ(configured.out, "\n  ✓  Platform connected — ada@example.com\n\n");
    ASSERT_EQ(fake.requests().size(), 1u);

    auto sync = velk({"sync"});
    EXPECT_EQ(velk({"logout"}).status, 0);  // the Credential Manager as it was
    ASSERT_EQ(sync.status, 0) << sync.out << sync.err;
    EXPECT_NE(sync.out.find("  ✓  platform: uploaded\n  ·  github: not configured (velk config github)\n"
                            "\n  ᛯ  synced → platform ✓ · github skipped\n\n"),
              std::string::npos)
        << sync.out;
    const auto requests = fake.requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].target, "/api/ingest");
    EXPECT_EQ(requests[1].header("authorization"), "Bearer wine-platform-token");
    EXPECT_EQ((configured.out + sync.out + sync.err).find("wine-platform-token"), std::string::npos);
}

// A detached program runs on its own: the file's text once it holds
// `wanted`, or what it holds when the bound is up.
std::string text_once_holding(const stdfs::path& file, const std::string& wanted) {
    std::string text;
    for (int i = 0; i < 600; ++i) {
        text = stdfs::exists(file) ? read_text(file) : std::string();
        if (text.find(wanted) != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return text;
}

TEST_F(WineCommands, BatmodeLaunchedProgramWritesWhereVelksOutputGoes) {
    const std::string child = wine::windows_path(wine::test_program("velk_process_child.exe"));
    auto added = velk({"batmode", "add", "shared", child, "--args", "stdout", "child-out", "stderr", "child-err"});
    ASSERT_EQ(added.status, 0) << added.out << added.err;
    // cmd.exe opens the files, so velk.exe gets Windows file handles as a
    // redirection in a console gives them. (Wine hands a child these handles
    // even unasked, which Windows does not.)
    auto launched = wine::run({"cmd", "/c", wine::windows_path(wine::velk_exe()), "--velk-dir",
                               wine::windows_path(root / "vault"), "batmode", "launch", "shared", ">",
                               wine::windows_path(root / "out.txt"), "2>", wine::windows_path(root / "err.txt")},
                              {}, root.path());
    ASSERT_EQ(launched.status, 0) << launched.out << launched.err;
    const std::string out = text_once_holding(root / "out.txt", "child-out");
    EXPECT_NE(out.find("launched 1/1"), std::string::npos) << out;
    EXPECT_NE(out.find("child-out"), std::string::npos) << out;
    EXPECT_EQ(text_once_holding(root / "err.txt", "child-err"), "child-err");
}

}  // namespace
}  // namespace velk::test
