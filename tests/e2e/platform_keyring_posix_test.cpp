// The platform commands of the real binary with a real desktop keyring: each
// step runs in a D-Bus session of its own with a keyring daemon of its own,
// under a temporary HOME, against the loopback stand-in for the platform.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_platform.hpp"
#include "support/test_support.hpp"

namespace velk::test {
namespace {

namespace stdfs = std::filesystem;
using ::testing::HasSubstr;

// A fixed token lets the test search every printed line and every file under .velk for it.
const char* k_token = "tok-e2e-3f9a";
const std::string k_session_script = std::string(VELK_SOURCE_DIR) + "/tests/e2e/keyring_session.sh";

// A temporary home, a PATH directory of fakes, the loopback platform and the environment, shared
// by every step of a test.
struct KeyringRealm {
    TempDir home;
    TempDir bin;
    FakePlatform platform;
    std::map<std::string, std::string> env;

    KeyringRealm() {
        for (const char* name : {"git", "code", "pwsh", "winget", "npm", "pip", "cargo"}) {
            stdfs::create_symlink(stdfs::path(VELK_FAKES_DIR) / name, bin / name);
        }
        // PATH is set to this directory alone, so even basic tools have to be linked into it.
        for (const char* name : {"cat", "sleep"}) stdfs::create_symlink(stdfs::path("/bin") / name, bin / name);
        // The browser: logs the address it was asked to open.
        write_text(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$HOME/xdg-open.log\"\n");
        stdfs::permissions(bin / "xdg-open", stdfs::perms::owner_all);
        env = base_env(home.path());
        env["PATH"] = bin.path().string();
        env["VELK_FAKE_DATA"] = std::string(VELK_FAKES_DIR) + "/recordings";
        env["VELK_FAKE_LOG"] = (home / "fake.log").string();
        // Runtime and data directories point into the temporary home, away from the real user's.
        env["XDG_RUNTIME_DIR"] = home.path().string();
        env["XDG_DATA_HOME"] = (home / ".local/share").string();
        // login sends this name as its label, which is checked against the first request below.
        env["HOSTNAME"] = "e2e-host";
        // Canned replies for the device flow (code, then token) and for uploads, which return the
        // id remote-1.
        platform.reply("POST", "/api/device/code",
                       {{200, R"({"device_code":"dc","user_code":"UC","verification_uri":"https://v",)"
                              R"("verification_uri_complete":"https://v/approve?code=UC&x=1","expires_in":60,"interval":1})"}});
        platform.reply("POST", "/api/device/token", {{200, std::string(R"({"access_token":")") + k_token + "\"}"}});
        platform.reply("POST", "/api/ingest", {{200, R"({"snapshotId":"remote-1"})"}});
    }

    // One command inside a fresh bus with its own keyring daemon.
    ProcessResult in_session(std::vector<std::string> argv) {
        // The command becomes the tail of the argument list, run by the session script under
        // dbus-run-session.
        argv.insert(argv.begin(),
                    {"/usr/bin/dbus-run-session", "--dbus-daemon=/usr/bin/dbus-daemon", "--", "/bin/bash", k_session_script});
        return run_process(argv, {env, std::nullopt, ""});
    }
    ProcessResult velk(std::vector<std::string> args) {
        args.insert(args.begin(), velk_binary());
        return in_session(args);
    }
    // Asks the keyring through secret-tool for the item under service velk-cli and user
    // "velk-platform:" plus the platform URL. This is the same key that config show reports as
    // token_key.
    ProcessResult lookup() {
        return in_session({"/usr/bin/secret-tool", "lookup", "service", "velk-cli", "user",
                           "velk-platform:" + platform.url()});
    }
};

bool tools_present() {
    for (const char* tool : {"/usr/bin/dbus-run-session", "/usr/bin/gnome-keyring-daemon", "/usr/bin/secret-tool"}) {
        if (!stdfs::exists(tool)) return false;
    }
    return true;
}

TEST(PlatformKeyringE2e, LoginSnapshotPushLogoutWithARealKeyring) {
    if (!tools_present()) GTEST_SKIP() << "scripts/setup.sh installs gnome-keyring and libsecret-tools";
    KeyringRealm realm;
    std::string printed;

    // The URL is given with a trailing slash, but the "Connected to" line shows it without one.
    // --auto-upload is what later makes snapshot push and stores upload_on_snapshot: true.
    auto login = realm.velk({"login", "--url", realm.platform.url() + "/", "--auto-upload", "--non-interactive"});
    ASSERT_EQ(login.status, 0) << login.err << login.out;
    printed += login.out + login.err;
    EXPECT_THAT(login.out, HasSubstr("  ✓  Connected to " + realm.platform.url() + "\n"));
    EXPECT_THAT(login.out, HasSubstr("      https://v/approve?code=UC&x=1\n"));
    EXPECT_EQ(read_text(realm.home / "xdg-open.log"), "https://v/approve?code=UC&x=1\n");
    EXPECT_EQ(realm.platform.requests().at(0).body, R"({"label":"e2e-host"})");

    // The lookup runs in a bus of its own and still finds the token, so the stored item outlives
    // the session that wrote it.
    auto found = realm.lookup();
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.out, k_token);

    auto snapshot = realm.velk({"snapshot"});
    ASSERT_EQ(snapshot.status, 0) << snapshot.err;
    printed += snapshot.out + snapshot.err;
    // Because of --auto-upload, the snapshot was sent to /api/ingest and reports the remote id.
    EXPECT_THAT(snapshot.out, HasSubstr("  ✓  pushed to platform (remote-1)\n"));

    auto push = realm.velk({"push"});
    ASSERT_EQ(push.status, 0) << push.err;
    printed += push.out + push.err;
    EXPECT_EQ(push.out, "\n  ✓  snapshot remote-1 pushed to the platform\n\n");

    // The settings as stored never ask the platform; the text view checks the token.
    const std::size_t asked = realm.platform.requests().size();
    auto json = realm.velk({"config", "show", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_THAT(json.out, HasSubstr("    \"token_key\": \"velk-platform:" + realm.platform.url() + "\",\n"));
    EXPECT_EQ(realm.platform.requests().size(), asked);
    // Only the text view calls /api/cli/me, and it sends the token read from the keyring as a
    // bearer header.
    realm.platform.reply("GET", "/api/cli/me", {{200, R"({"name":"Ada"})"}});
    auto shown = realm.velk({"config", "show"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_THAT(shown.out, HasSubstr("  ✓  platform: connected as Ada\n"));
    EXPECT_EQ(realm.platform.requests().back().header("authorization"), std::string("Bearer ") + k_token);

    auto synced = realm.velk({"sync"});
    ASSERT_EQ(synced.status, 0) << synced.err;
    printed += json.out + shown.out + synced.out + synced.err;
    // GitHub is not configured, so sync uploads to the platform only and reports github as
    // skipped.
    EXPECT_THAT(synced.out, HasSubstr("  ✓  platform: uploaded\n  ·  github: not configured (velk config github)\n"
                                      "\n  ᛯ  synced → platform ✓ · github skipped\n\n"));
    EXPECT_EQ(realm.platform.requests().back().target, "/api/ingest");

    // Every upload made during the test carried the keyring token.
    for (const auto& request : realm.platform.requests()) {
        if (request.target == "/api/ingest") {
            EXPECT_EQ(request.header("authorization"), std::string("Bearer ") + k_token);
        }
    }

    // The second logout, with nothing left to remove, must still exit 0 and print the same
    // message.
    for (int i = 0; i < 2; ++i) {
        auto logout = realm.velk({"logout"});
        ASSERT_EQ(logout.status, 0) << logout.err;
        printed += logout.out + logout.err;
        EXPECT_THAT(logout.out, HasSubstr("Disconnected from the Velk Platform"));
    }
    auto gone = realm.lookup();
    EXPECT_NE(gone.status, 0);
    EXPECT_EQ(gone.out, "");
    // Logout removes the token but keeps the upload setting.
    const std::string config = read_text(realm.home / ".velk/config.yaml");
    EXPECT_THAT(config, HasSubstr("upload_on_snapshot: true"));

    // printed holds stdout and stderr of every step, including both config views.
    EXPECT_EQ(printed.find(k_token), std::string::npos) << "no token on the terminal";
    // No file under .velk holds the token, so it lives only in the keyring.
    for (const auto& entry : stdfs::recursive_directory_iterator(realm.home / ".velk")) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(read_text(entry.path()).find(k_token), std::string::npos) << entry.path();
        }
    }
}

TEST(PlatformKeyringE2e, WithoutABusLoginFailsAtTheStoreAndLeavesTheSettings) {
    if (!tools_present()) GTEST_SKIP() << "scripts/setup.sh installs gnome-keyring and libsecret-tools";
    KeyringRealm realm;
    // run_velk goes straight to the binary without dbus-run-session, so this run and the login
    // below have no bus. This first run only creates config.yaml to compare against later.
    ASSERT_EQ(run_velk({}, realm.env).status, 0) << "the first run writes config.yaml";
    const std::string before = read_text(realm.home / ".velk/config.yaml");
    ASSERT_FALSE(before.empty());
    auto login = run_velk({"login", "--url", realm.platform.url(), "--no-browser", "--non-interactive"}, realm.env);
    EXPECT_EQ(login.status, 1);
    EXPECT_THAT(login.err, HasSubstr("Error: failed to store token in OS credential store"));
    EXPECT_THAT(login.err, HasSubstr("Couldn't access platform secure storage: "));
    // The failed store leaves config.yaml byte for byte as it was, and no browser call was logged.
    EXPECT_EQ(read_text(realm.home / ".velk/config.yaml"), before);
    EXPECT_FALSE(stdfs::exists(realm.home / "xdg-open.log"));
}

}  // namespace
}  // namespace velk::test
