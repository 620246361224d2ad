// login, logout and push run in the test process against the loopback
// stand-in, with the token store in memory and the login in virtual time.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/login.hpp"
#include "commands/logout.hpp"
#include "commands/push.hpp"
#include "base/error.hpp"
#include "services/config_service.hpp"
#include "support/error_chain.hpp"
#include "support/fake_platform.hpp"
#include "support/memory_token_store.hpp"
#include "support/snapshot_folder.hpp"
#include "support/test_support.hpp"
#include "ui/streams.hpp"
#include "utils/log.hpp"

namespace velk::commands {
namespace {

using test::chain_of;
using test::FakePlatform;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Device-code reply that lasts 60 seconds and polls every second. Virtual time lets the polling
// run without waiting.
const std::string k_device =
    R"({"device_code":"dc","user_code":"UC-9","verification_uri":"https://v","verification_uri_complete":"https://v/c","expires_in":60,"interval":1})";

// reply() queues responses for one method and path, served in the order given. The fixture also
// captures log lines and holds a virtual clock.
class PlatformCommandsTest : public ::testing::Test {
protected:
    // Every log line is collected for assertions. TearDown clears the writer, so later tests do
    // not write into this fixture after it is gone.
    void SetUp() override { log::set_writer([this](std::string_view line) { log_lines.emplace_back(line); }); }
    void TearDown() override { log::set_writer(nullptr); }

    // Config is reloaded on every call, so each command sees what the one before it saved.
    CommandContext context() { return {config_service::load(dir.path()), dir.path()}; }

    // The clock reads now, and sleep only advances it, so polling loops finish at once while still
    // seeing time pass. Browser opens are recorded instead of performed.
    platform_service::LoginHooks virtual_hooks() {
        platform_service::LoginHooks hooks;
        hooks.clock.now = [this] { return now; };
        hooks.clock.sleep = [this](std::chrono::steady_clock::duration d) { now += d; };
        hooks.open_browser = [this](const std::string& url) { opened.push_back(url); };
        return hooks;
    }

    void connect() {
        // Saves token "tok" for the fake platform, giving the tests an existing connection to work
        // from.
        platform_service::store_login(dir.path(), fake.url(), "tok");
    }

    test::TempDir dir;
    test::MemoryTokenStore store;
    FakePlatform fake;
    std::chrono::steady_clock::time_point now{};
    std::vector<std::string> opened;
    std::vector<std::string> log_lines;
};

TEST_F(PlatformCommandsTest, LoginWithYesConnectsSwitchesUploadOnAndUploadsTheHistory) {
    fake.reply("POST", "/api/device/code", {{200, k_device}});
    // The first token poll is pending and the second succeeds, so login must poll again after a
    // sleep.
    fake.reply("POST", "/api/device/token",
               {{400, R"({"error":"authorization_pending"})"}, {200, R"({"access_token":"tok","account":{"email":"ada@example.com"}})"}});
    fake.reply("POST", "/api/ingest", {{200, "{}"}});
    test::write_snapshot_folder(dir.path() / "history/one");
    ui::TestStreams streams;
    ui::ScriptedPrompter prompter;
    // The trailing slash is dropped: the saved config holds the URL without it.
    cli::LoginArgs args{fake.url() + "/"};
    args.yes = true;
    // Non-interactive with --yes: no question is asked, the complete verification link is opened,
    // auto-upload is switched on, and the one history snapshot is uploaded.
    login_flow(context(), args, prompter, false, virtual_hooks());
    EXPECT_EQ(streams.out(), "\n  ✓  Connected to " + fake.url() +
                                 " as ada@example.com\n  ✓  uploaded 1/1 snapshots\n\n"
                                 "  →  velk snapshot now pushes automatically; velk watch --follow syncs on drift\n\n");
    EXPECT_TRUE(prompter.asked().empty());
    EXPECT_EQ(opened, std::vector<std::string>{"https://v/c"});
    auto config = config_service::load(dir.path());
    EXPECT_EQ(config.platform.url, fake.url());
    EXPECT_TRUE(config.platform.upload_on_snapshot);
    // The token is stored under velk-platform: plus the platform URL.
    EXPECT_EQ(store.entries.at("velk-platform:" + fake.url()), "tok");
}

TEST_F(PlatformCommandsTest, LoginAsksInTurnWhenInteractive) {
    fake.reply("POST", "/api/device/code", {{200, k_device}});
    fake.reply("POST", "/api/device/token", {{200, R"({"access_token":"tok"})"}});
    ui::TestStreams streams;
    ui::ScriptedPrompter prompter;
    prompter.answer_confirm(false).answer_confirm(true);
    cli::LoginArgs args{fake.url()};
    args.no_browser = true;
    // Interactive without --yes, so both questions are asked in turn. No to auto-upload leaves it
    // off, and yes to uploading finds no snapshots. no_browser keeps opened empty.
    login_flow(context(), args, prompter, true, virtual_hooks());
    EXPECT_THAT(prompter.asked(), ElementsAre("Automatically upload each new snapshot to the platform?",
                                              "Upload your existing local snapshots now?"));
    // The token reply has no account, so the connected line names no account.
    EXPECT_EQ(streams.out(), "\n  ✓  Connected to " + fake.url() +
                                 "\n  ·  no local snapshots to upload yet\n\n  →  run velk push to upload snapshots\n\n");
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(config_service::load(dir.path()).platform.upload_on_snapshot);
}

TEST_F(PlatformCommandsTest, LoginWhileConnected) {
    connect();
    // An existing login is checked against /api/cli/me and the name is reported, without a new
    // device flow.
    fake.reply("GET", "/api/cli/me", {{200, R"({"name":"Ada"})"}});
    {
        ui::TestStreams streams;
        ui::ScriptedPrompter prompter;
        login_flow(context(), {fake.url()}, prompter, false, virtual_hooks());
        EXPECT_EQ(streams.out(),
                  "\n  ✓  Already connected as Ada\n  ·  you're all set — velk sync to upload, velk logout to disconnect\n\n");
    }
    // A token the store lost goes straight into a new login.
    store.entries.clear();
    fake.reply("POST", "/api/device/code", {{500, "down"}});
    ui::TestStreams streams;
    ui::ScriptedPrompter prompter;
    // With the token gone a device flow starts, and a 500 on the code request throws that error
    // before anything is printed.
    EXPECT_THAT(chain_of([&] { login_flow(context(), {fake.url()}, prompter, false, virtual_hooks()); }),
                ElementsAre("device authorization request failed with 500 Internal Server Error: down"));
    EXPECT_EQ(streams.out(), "");
}

TEST_F(PlatformCommandsTest, LogoutTwiceKeepsTheUploadChoice) {
    connect();
    platform_service::set_auto_upload(dir.path(), true);
    // Logout run twice prints the same lines both times. It removes the connection and the stored
    // token, but upload_on_snapshot stays on.
    for (int i = 0; i < 2; ++i) {
        ui::TestStreams streams;
        run_logout_command(context(), {});
        EXPECT_EQ(streams.out(), "\n  ✓  Disconnected from the Velk Platform\n  ·  local snapshots are untouched\n\n");
    }
    auto config = config_service::load(dir.path());
    EXPECT_FALSE(config.platform.connected());
    EXPECT_TRUE(config.platform.upload_on_snapshot);
    EXPECT_TRUE(store.entries.empty());
}

TEST_F(PlatformCommandsTest, Push) {
    // Push refuses before any login.
    EXPECT_THAT(chain_of([&] { run_push_command(context(), {}); }),
                ElementsAre("not connected to a platform — run `velk login` first"));
    connect();
    test::write_snapshot_folder(dir.path());
    fake.reply("POST", "/api/ingest", {{200, "{}"}});
    {
        ui::TestStreams streams;
        run_push_command(context(), {});
        EXPECT_EQ(streams.out(), "\n  ✓  snapshot  pushed to the platform\n\n");
    }
    {
        ui::TestStreams streams;
        // With the flag set, push only looks under history, so the snapshot at the folder root is
        // not counted there.
        run_push_command(context(), {true});
        EXPECT_EQ(streams.out(), "\n  ·  no local snapshots to upload\n\n");
    }
    for (const char* name : {"a", "b", "c"}) test::write_snapshot_folder(dir.path() / "history" / name);
    // Three uploads with the third answered 503. The failure is counted and logged once, and is
    // not thrown.
    fake.reply("POST", "/api/ingest", {{200, "{}"}, {200, "{}"}, {503, ""}});
    ui::TestStreams streams;
    run_push_command(context(), {true});
    EXPECT_EQ(streams.out(), "\n  ✓  uploaded 2/3 snapshots (1 failed)\n\n");
    ASSERT_EQ(log_lines.size(), 1u);
    EXPECT_THAT(log_lines[0], HasSubstr("snapshot upload failed with 503 Service Unavailable: "));
}

}  // namespace
}  // namespace velk::commands
