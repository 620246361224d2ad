// The platform service against the loopback stand-in: sessions, the login
// loop in virtual time, the upload body, history uploads and fetching.

#include "services/platform_service.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "asgard/store.hpp"
#include "integrations/token_store.hpp"
#include "model/record_json.hpp"
#include "services/config_service.hpp"
#include "services/storage.hpp"
#include "support/error_chain.hpp"
#include "support/fake_platform.hpp"
#include "support/memory_token_store.hpp"
#include "support/snapshot_folder.hpp"
#include "support/test_support.hpp"
#include "utils/fs.hpp"
#include "utils/log.hpp"
#include "utils/time.hpp"

namespace velk::platform_service {
namespace {

namespace stdfs = std::filesystem;
using test::chain_of;
using test::FakePlatform;
using test::FakeReply;
using test::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const stdfs::path& k_fixtures = test::k_service_fixtures;

class PlatformServiceTest : public ::testing::Test {
protected:
    void TearDown() override { log::set_writer(nullptr); }

    VelkConfig connected() {
        store.entries[platform_token_key(fake.url())] = "tok";
        VelkConfig config = VelkConfig::defaults();
        config.platform.url = fake.url();
        config.platform.token_key = platform_token_key(fake.url());
        return config;
    }

    test::MemoryTokenStore store;
    FakePlatform fake;
    TempDir dir;
};

TEST_F(PlatformServiceTest, SessionNeedsUrlThenKeyThenAMatchingKeyThenAToken) {
    VelkConfig config;
    EXPECT_THAT(chain_of([&] { resolve_session(config); }),
                ElementsAre("not connected to a platform — run `velk login` first"));
    config.platform.url = " HTTPS://Example.com ";
    EXPECT_THAT(chain_of([&] { resolve_session(config); }),
                ElementsAre("no platform token configured — run `velk login` first"));
    config.platform.token_key = "velk-platform:https://other.example.com";
    store.entries[*config.platform.token_key] = "tok";
    EXPECT_THAT(chain_of([&] { resolve_session(config); }),
                ElementsAre("platform token key does not match the platform URL — run `velk login` again"));
    config.platform.token_key = "velk-platform:https://example.com";
    EXPECT_THAT(chain_of([&] { resolve_session(config); }),
                ElementsAre("token was not found in OS credential store", "No matching entry found in secure storage"));
    store.entries[*config.platform.token_key] = "tok";
    auto session = resolve_session(config);
    EXPECT_EQ(session.url, " HTTPS://Example.com ") << "the URL is passed on as stored";
    EXPECT_EQ(session.token, "tok");
}

// The login loop in virtual time: each sleep advances the clock.
// The clock stops at the end of its range rather than wrap.
struct VirtualLogin {
    using Clock = std::chrono::steady_clock;
    Clock::time_point now{};
    std::vector<long> waits;
    std::vector<Clock::duration> slept;
    std::vector<std::string> events;
    LoginHooks hooks() {
        LoginHooks h;
        h.clock.now = [this] { return now; };
        h.clock.sleep = [this](Clock::duration d) {
            waits.push_back(static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(d).count()));
            slept.push_back(d);
            now = Clock::time_point::max() - now < d ? Clock::time_point::max() : now + d;
        };
        h.show_code = [this](const platform::DeviceCodeResponse& c) { events.push_back("code " + c.user_code); };
        h.start_waiting = [this] { events.push_back("start"); };
        h.stop_waiting = [this] { events.push_back("stop"); };
        h.open_browser = [this](const std::string& url) { events.push_back("browser " + url); };
        return h;
    }
};

std::string device_reply(std::uint64_t expires_in, std::uint64_t interval,
                         const std::string& complete = "https://v/c?x=1&y=2") {
    return fmt::format(
        R"({{"device_code":"dc","user_code":"UC","verification_uri":"https://v","verification_uri_complete":"{}","expires_in":{},"interval":{}}})",
        complete, expires_in, interval);
}

TEST_F(PlatformServiceTest, LoginPollsInTheLoopsOrderAndStoresTheTokenFirst) {
    fake.reply("POST", "/api/device/code", {{200, device_reply(600, 3)}});
    fake.reply("POST", "/api/device/token", {{400, R"({"error":"authorization_pending"})"},
                                             {429, R"({"error":"slow_down"})"},
                                             {400, R"({"error":"slow_down"})"},
                                             {200, R"({"access_token":"new-token"})"}});
    VirtualLogin v;
    auto outcome = login(dir.path(), "  " + fake.url() + "//", std::string("HOST"), true, v.hooks());
    EXPECT_EQ(v.waits, (std::vector<long>{3, 3, 8, 13}));
    EXPECT_EQ(v.events, (std::vector<std::string>{"code UC", "browser https://v/c?x=1&y=2", "start", "stop"}));
    EXPECT_EQ(outcome.url, fake.url());
    EXPECT_EQ(outcome.email, std::nullopt);
    const std::string key = "velk-platform:" + fake.url();
    EXPECT_EQ(store.entries.at(key), "new-token");
    auto config = config_service::load(dir.path());
    EXPECT_EQ(config.platform.url, fake.url());
    EXPECT_EQ(config.platform.token_key, key);
    EXPECT_EQ(fs::read_file(config_service::config_path(dir.path())).find("new-token"), std::string::npos);
    auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].body, R"({"label":"HOST"})");
}

TEST_F(PlatformServiceTest, LoginEndings) {
    struct Case {
        std::string name;
        int expires_in, interval;
        std::vector<FakeReply> polls;
        std::vector<long> waits;
        std::string error;
        std::size_t poll_count;
    };
    const std::vector<Case> cases = {
        {"expires_in 0 sends no poll", 0, 5, {{400, R"({"error":"authorization_pending"})"}}, {5},
         "login timed out — the code expired before approval. Run `velk login` again.", 0},
        {"interval 0 waits a second", 3, 0, {{400, R"({"error":"authorization_pending"})"}}, {1, 1, 1},
         "login timed out — the code expired before approval. Run `velk login` again.", 2},
        {"denied", 600, 2, {{403, R"({"error":"access_denied"})"}}, {2}, "login was denied in the browser.", 1},
        {"expired", 600, 2, {{400, R"({"error":"expired_token"})"}}, {2},
         "login timed out — the code expired. Run `velk login` again.", 1},
        {"poll error", 600, 2, {{500, ""}}, {2}, "device token poll failed: unknown error", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform local;
        local.reply("POST", "/api/device/code", {{200, device_reply(c.expires_in, c.interval, "javascript:alert(1)")}});
        local.reply("POST", "/api/device/token", c.polls);
        VirtualLogin v;
        EXPECT_THAT(chain_of([&] { login(dir.path(), local.url(), std::nullopt, true, v.hooks()); }),
                    ElementsAre(c.error));
        EXPECT_EQ(v.waits, c.waits);
        EXPECT_EQ(v.events, (std::vector<std::string>{"code UC", "start", "stop"})) << "no browser for a non-web URL";
        EXPECT_EQ(local.requests().size(), 1 + c.poll_count);
    }
    VirtualLogin v;
    EXPECT_THAT(chain_of([&] { login(dir.path(), " / ", std::nullopt, true, v.hooks()); }),
                ElementsAre("a platform URL is required"));
    EXPECT_TRUE(v.events.empty());
    EXPECT_FALSE(stdfs::exists(config_service::config_path(dir.path())));
}

// Seconds from the platform at the edges of the clock's range (2^63 ns is
// 9,223,372,036.85 s): no wait shorter than a second or than the reply asks,
// the slow-down's five seconds on top included, and no expiry before
// expires_in has passed.
TEST_F(PlatformServiceTest, LoginDurationsAtTheEdgesOfTheClock) {
    using Duration = std::chrono::steady_clock::duration;
    using std::chrono::seconds;
    constexpr std::uint64_t edge = 9'223'372'036;
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    constexpr Duration longest = Duration::max();
    const FakeReply pending{400, R"({"error":"authorization_pending"})"};
    const FakeReply slow_down{400, R"({"error":"slow_down"})"};
    const FakeReply approved{200, R"({"access_token":"tok"})"};
    struct Case {
        std::uint64_t expires_in, interval;
        std::vector<FakeReply> polls;
        std::vector<Duration> waits;
        std::size_t poll_count;  // the last one approves, unless the code expired first
    };
    const std::vector<Case> cases = {
        {0, 2, {pending, approved}, {seconds(2)}, 0},
        {1, 2, {pending, approved}, {seconds(2)}, 0},
        {edge - 1, 2, {pending, approved}, {seconds(2), seconds(2)}, 2},
        {edge, 2, {pending, approved}, {seconds(2), seconds(2)}, 2},
        {edge + 1, 2, {pending, approved}, {seconds(2), seconds(2)}, 2},
        {largest, 2, {pending, approved}, {seconds(2), seconds(2)}, 2},
        {largest, 0, {slow_down, approved}, {seconds(1), seconds(6)}, 2},
        {largest, 1, {slow_down, approved}, {seconds(1), seconds(6)}, 2},
        {largest, edge - 1, {slow_down, approved}, {seconds(edge - 1), longest}, 2},
        {largest, edge, {slow_down, approved}, {seconds(edge), longest}, 2},
        {largest, edge + 1, {slow_down, approved}, {longest, longest}, 2},
        {largest, largest, {slow_down, approved}, {longest, longest}, 2},
        // The longest wait falls short of edge + 1 seconds, and past edge.
        {edge + 1, edge + 1, {slow_down, approved}, {longest, longest}, 2},
        {edge, edge + 1, {slow_down, approved}, {longest}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("expires_in {} interval {}", c.expires_in, c.interval));
        FakePlatform local;
        local.reply("POST", "/api/device/code", {{200, device_reply(c.expires_in, c.interval)}});
        local.reply("POST", "/api/device/token", c.polls);
        VirtualLogin v;
        if (c.poll_count == 0) {
            EXPECT_THAT(chain_of([&] { login(dir.path(), local.url(), std::nullopt, false, v.hooks()); }),
                        ElementsAre("login timed out — the code expired before approval. Run `velk login` again."));
        } else {
            EXPECT_NO_THROW(login(dir.path(), local.url(), std::nullopt, false, v.hooks()));
        }
        EXPECT_EQ(v.slept, c.waits);
        EXPECT_EQ(local.requests().size(), 1 + c.poll_count);
    }
}

TEST_F(PlatformServiceTest, StoreLoginAndLogout) {
    // A store that cannot be reached leaves config.yaml as it was.
    store.failure = "Couldn't access platform secure storage: no bus";
    EXPECT_THAT(chain_of([&] { store_login(dir.path(), "https://x.example", "t"); }),
                ElementsAre("failed to store token in OS credential store",
                            "Couldn't access platform secure storage: no bus"));
    EXPECT_FALSE(stdfs::exists(config_service::config_path(dir.path())));
    store.failure.reset();

    store_login(dir.path(), "https://X.example/ ", "t");
    set_auto_upload(dir.path(), true);
    auto config = config_service::load(dir.path());
    EXPECT_EQ(config.platform.url, "https://X.example/ ") << "stored as passed";
    EXPECT_EQ(config.platform.token_key, "velk-platform:https://x.example/");
    EXPECT_TRUE(config.platform.upload_on_snapshot);

    for (int i = 0; i < 2; ++i) {
        logout(dir.path());
        config = config_service::load(dir.path());
        EXPECT_EQ(config.platform.url, std::nullopt);
        EXPECT_EQ(config.platform.token_key, std::nullopt);
        EXPECT_TRUE(config.platform.upload_on_snapshot) << "logout keeps the upload choice";
        EXPECT_TRUE(store.entries.empty());
    }

    // An unreadable config.yaml: the token is stored, the file untouched.
    test::write_text(config_service::config_path(dir.path()), "{ not yaml");
    EXPECT_FALSE(chain_of([&] { store_login(dir.path(), "https://y.example", "t2"); }).empty());
    EXPECT_EQ(store.entries.at("velk-platform:https://y.example"), "t2");
    EXPECT_EQ(test::read_text(config_service::config_path(dir.path())), "{ not yaml");
}

TEST_F(PlatformServiceTest, UploadBodyIsSortedCompactAndRedacted) {
    test::write_snapshot_folder(dir.path());
    const std::string body = build_ingest_payload(dir.path(), std::nullopt).dump();
    const std::string golden = test::read_text(k_fixtures / "upload/ingest_body.json");
    EXPECT_EQ(body + "\n", golden);
    EXPECT_EQ(body.find("ghp_abcdef"), std::string::npos);
    EXPECT_EQ(body.find("does not travel"), std::string::npos);
    EXPECT_NE(body.find(R"("content":"$env:SECRET = ***redacted***\nSet-Alias ll ls")"), std::string::npos) << body;
    EXPECT_NE(body.find(R"("captured_at":"2025-03-01T09:30:00.250Z","cpu_brand")"), std::string::npos);

    auto with_profiles = build_ingest_payload(dir.path(), nlohmann::json{{"profiles", nlohmann::json::array()}});
    EXPECT_TRUE(with_profiles.contains("profiles"));
    EXPECT_FALSE(build_ingest_payload(dir.path(), std::nullopt).contains("profiles"));
}

TEST_F(PlatformServiceTest, ProfilesSummaryListsTheProfilesThatLoad) {
    EXPECT_EQ(profiles_summary(dir.path()), std::nullopt);  // no profile store
    const stdfs::path root = asgard::store::root_dir(dir.path());
    asgard::store::ensure(root);
    EXPECT_EQ(profiles_summary(dir.path()), std::nullopt);  // no profile
    stdfs::create_directories(root / "broken");
    fs::write_file(root / "broken/profile.yaml", "name: [unclosed\n");
    EXPECT_EQ(profiles_summary(dir.path()), std::nullopt);  // none that loads

    asgard::Profile work;
    work.name = "work";
    work.description = "Day job";
    work.startup_apps = {{"Terminal", "wt.exe"}, {"Mail", "outlook.exe"}};
    work.browser_urls = {{"Board", "https://board.example"}};
    work.vscode_workspace = "C:\\src\\work.code-workspace";
    asgard::store::save_profile(root, work);
    asgard::Profile bare;
    bare.name = "bare";
    asgard::store::save_profile(root, bare);
    auto summary = profiles_summary(dir.path());
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->dump(),
              R"({"activated_at":null,"active_profile":null,"profiles":[)"
              R"({"app_names":[],"browser_url_count":0,"description":"","has_vscode":false,"name":"bare",)"
              R"("startup_app_count":0},)"
              R"({"app_names":["Terminal","Mail"],"browser_url_count":1,"description":"Day job","has_vscode":true,)"
              R"("name":"work","startup_app_count":2}]})");

    asgard::AsgardState state;
    state.bind("work", time::parse_rfc3339("2026-02-03T04:05:06Z"));
    asgard::store::save_state(root, state);
    summary = profiles_summary(dir.path());
    ASSERT_TRUE(summary);
    EXPECT_EQ((*summary)["active_profile"], "work");
    EXPECT_EQ((*summary)["activated_at"], record::to_value(state.activated_at));
    EXPECT_THAT((*summary)["activated_at"].get<std::string>(), HasSubstr("2026-02-03T04:05:06"));
    // An unreadable state leaves the binding out, not the profiles.
    fs::write_file(asgard::store::state_path(root), "{");
    summary = profiles_summary(dir.path());
    ASSERT_TRUE(summary);
    EXPECT_EQ((*summary)["active_profile"], nullptr);
    EXPECT_EQ((*summary)["profiles"].size(), 2u);

    // A push carries the summary.
    auto config = connected();
    test::write_snapshot_folder(dir.path());
    fake.reply("POST", "/api/ingest", {{200, "{}"}});
    push(config, dir.path());
    const auto body = nlohmann::json::parse(fake.requests().back().body);
    EXPECT_EQ(body["profiles"], *summary);
}

TEST_F(PlatformServiceTest, PushAndFetchRoundTrip) {
    auto config = connected();
    EXPECT_THAT(chain_of([&] { push(config, dir.path()); }),
                ElementsAre("no local snapshot to upload — run `velk snapshot` first",
                            "snapshot file `machine.json` does not exist; run `velk snapshot` first"));
    test::write_snapshot_folder(dir.path());
    stdfs::remove(dir.path() / "velk.lock");
    EXPECT_THAT(chain_of([&] { push(config, dir.path()); }),
                ElementsAre("no local snapshot to upload — run `velk snapshot` first",
                            "snapshot file `velk.lock` does not exist; run `velk snapshot` first"));
    stdfs::copy_file(k_fixtures / "upload/velk.lock", dir.path() / "velk.lock");

    fake.reply("POST", "/api/ingest", {{200, R"({"snapshotId":"remote-1"})"}});
    EXPECT_EQ(push(config, dir.path()), "remote-1");
    const auto sent = fake.requests().back();
    EXPECT_EQ(sent.header("authorization"), "Bearer tok");

    fake.reply("GET", "/api/snapshots/remote-1", {{200, R"({"snapshot":)" + sent.body + "}"}});
    auto parts = pull_snapshot(config, "remote-1");
    auto env = storage::load_env(dir.path());
    EXPECT_EQ(parts.packages, storage::load_packages(dir.path()));
    EXPECT_EQ(parts.vscode, storage::load_vscode(dir.path()));
    EXPECT_EQ(parts.git, storage::load_git_config(dir.path()));
    EXPECT_EQ(parts.environment.path_entries, env.path_entries);
    EXPECT_EQ(parts.environment.user_variables[0], env.user_variables[0]);
}

TEST_F(PlatformServiceTest, FetchedEnvelopesOfTheWrongShape) {
    auto config = connected();
    const std::string packages = R"("packages":{"packages":[]})";
    const std::string environment = R"("environment":{"user_variables":[],"machine_variables":[],"path_entries":[]})";
    struct Case {
        std::string snapshot;
        std::vector<std::string> error;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"null", {"platform snapshot is missing `packages`"}},
        {"[1]", {"platform snapshot is missing `packages`"}},
        {R"("text")", {"platform snapshot is missing `packages`"}},
        {"{" + packages + "}", {"platform snapshot is missing `environment`"}},
        {R"({"packages":null})", {"platform snapshot `packages` has an unexpected shape",
                                  "invalid type: null, expected struct PackageSnapshot"}},
        {"{" + packages + "," + environment + R"(,"vscode":{"extensions":[]},"git":{"entries":[]}})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.snapshot);
        fake.reply("GET", "/api/snapshots/x", {{200, R"({"snapshot":)" + c.snapshot + "}"}});
        auto chain = chain_of([&] { pull_snapshot(config, "x"); });
        if (c.error.empty()) {
            EXPECT_TRUE(chain.empty()) << (chain.empty() ? "" : chain.back());
        } else {
            EXPECT_EQ(chain, c.error);
        }
    }
}

TEST_F(PlatformServiceTest, HistoryUploadCountsAndLogsEachFailure) {
    auto config = connected();
    std::vector<std::string> lines;
    log::set_writer([&](std::string_view line) { lines.emplace_back(line); });

    // No history folder: nothing, an empty bar.
    std::vector<std::string> progress;
    UploadProgress hooks{[&](std::uint64_t n) { progress.push_back("start " + std::to_string(n)); },
                         [&] { progress.push_back("advance"); }, [&] { progress.push_back("finish"); }};
    auto none = upload_history(config, dir.path(), hooks);
    EXPECT_EQ(none.total, 0u);
    EXPECT_EQ(progress, (std::vector<std::string>{"start 0", "finish"}));

    test::write_snapshot_folder(dir.path() / "history/a");
    test::write_snapshot_folder(dir.path() / "history/b");
    test::write_snapshot_folder(dir.path() / "history/c");
    stdfs::remove(dir.path() / "history/b/machine.json");
    test::write_text(dir.path() / "history/plain-file", "x");
    stdfs::create_directory_symlink(dir.path() / "history/a", dir.path() / "history/link");
    // The second upload is refused.
    fake.reply("POST", "/api/ingest", {{200, "{}"}, {500, "boom"}});

    auto summary = upload_history(config, dir.path());
    EXPECT_EQ(summary.uploaded, 1u);
    EXPECT_EQ(summary.failed, 2u);
    EXPECT_EQ(summary.total, 3u);
    ASSERT_EQ(lines.size(), 2u);
    const std::string skipped = "skipping unreadable snapshot " + fs::display(dir.path() / "history/b") +
                                ": snapshot file `machine.json` does not exist; run `velk snapshot` first";
    const bool b_line_first = lines[0].find("skipping") != std::string::npos;
    EXPECT_THAT(lines[b_line_first ? 0 : 1], HasSubstr(skipped));
    EXPECT_THAT(lines[b_line_first ? 1 : 0], HasSubstr("failed to upload "));
    EXPECT_THAT(lines[b_line_first ? 1 : 0], HasSubstr(": snapshot upload failed with 500 Internal Server Error: boom"));
    for (const auto& line : lines) EXPECT_THAT(line, HasSubstr("velk::services::platform_service:"));
    EXPECT_EQ(fake.requests().size(), 2u);
}

}  // namespace
}  // namespace velk::platform_service
