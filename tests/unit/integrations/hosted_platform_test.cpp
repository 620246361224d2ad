// The platform client against a loopback stand-in: what goes on the wire for
// each call, how replies and statuses are read, and which requests are never
// sent at all.

#include "integrations/hosted_platform.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/error_chain.hpp"
#include "support/fake_platform.hpp"
#include "support/test_support.hpp"

#include <httplib.h>

#include <chrono>
#include <thread>

namespace velk::platform {
namespace {

using test::chain_of;
using test::FakePlatform;
using test::FakeReply;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A device-code reply with all six fields filled, used whenever a call only needs a well-formed
// answer.
const std::string k_device_reply =
    R"({"device_code":"dc","user_code":"UC-1","verification_uri":"https://v","verification_uri_complete":"https://v?c=1","expires_in":600,"interval":5})";

// Every call goes to base_url plus its /api path. The expected table pins method, target, body,
// content type and bearer header for each call, in call order.
TEST(HostedPlatformTest, RequestShapeOfEachCall) {
    FakePlatform fake;
    fake.reply("POST", "/pre/api/device/code", {{200, k_device_reply}});
    fake.reply("POST", "/pre/api/device/token", {{200, R"({"access_token":"tok"})"}});
    fake.reply("GET", "/pre/api/cli/me", {{200, "{}"}});
    fake.reply("POST", "/pre/api/ingest", {{201, R"({"snapshotId":"s1"})"}});
    fake.reply("GET", "/pre/api/snapshots/a/b?c", {{200, R"({"snapshot":{"x":1}})"}});

    // Blanks around, three trailing slashes and a path prefix.
    auto client = http_client("  " + fake.url() + "/pre///\t");
    // http_client trims the surrounding whitespace and every trailing slash but keeps the /pre
    // prefix, so api_url only has to append the path.
    EXPECT_EQ(client.base_url, fake.url() + "/pre");
    EXPECT_EQ(api_url(client, "/api/ingest"), fake.url() + "/pre/api/ingest");

    // The label is optional: a string is sent as {"label":"HOST-1"}, and nullopt as an explicit
    // JSON null, not an absent field.
    request_device_code(client, std::string("HOST-1"));
    request_device_code(client, std::nullopt);
    poll_device_token(client, "dc");
    me(client, "tok");
    // The body goes out with keys sorted at every level, as the expected {"a":{"c":3,"d":2},"b":1}
    // shows; nlohmann::json orders object keys by default.
    EXPECT_EQ(ingest(client, "tok", nlohmann::json{{"b", 1}, {"a", {{"d", 2}, {"c", 3}}}}), "s1");
    // The id is placed into the path verbatim, so the slash and question mark in "a/b?c" reach the
    // fake unchanged.
    EXPECT_EQ(fetch_snapshot(client, "tok", "a/b?c").snapshot, (nlohmann::json{{"x", 1}}));

    struct Expected {
        std::string method, target, body, content_type, authorization;
    };
    // The two device calls and the token poll carry no authorization, and the GET calls carry no
    // content-type.
    const std::vector<Expected> expected = {
        {"POST", "/pre/api/device/code", R"({"label":"HOST-1"})", "application/json", ""},
        {"POST", "/pre/api/device/code", R"({"label":null})", "application/json", ""},
        {"POST", "/pre/api/device/token", R"({"device_code":"dc"})", "application/json", ""},
        {"GET", "/pre/api/cli/me", "", "", "Bearer tok"},
        {"POST", "/pre/api/ingest", R"({"a":{"c":3,"d":2},"b":1})", "application/json", "Bearer tok"},
        {"GET", "/pre/api/snapshots/a/b?c", "", "", "Bearer tok"},
    };
    auto requests = fake.requests();
    ASSERT_EQ(requests.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].target);
        EXPECT_EQ(requests[i].method, expected[i].method);
        EXPECT_EQ(requests[i].target, expected[i].target);
        EXPECT_EQ(requests[i].body, expected[i].body);
        EXPECT_EQ(requests[i].header("content-type"), expected[i].content_type);
        EXPECT_EQ(requests[i].header("authorization"), expected[i].authorization);
        EXPECT_EQ(requests[i].header("user-agent"), "velk-cli");
        // No request may carry an Expect header.
        EXPECT_EQ(requests[i].headers.count("expect"), 0u);
    }
}

TEST(HostedPlatformTest, StatusesGiveEachCallsTexts) {
    FakePlatform fake;
    auto client = http_client(fake.url());
    struct Case {
        std::string name;
        FakeReply reply;
        std::vector<std::string> me, ingest, fetch, device;
    };
    // Each case shows how one status is worded by each call. A 404 on fetch gives a dedicated
    // not-found text that quotes the id. A 429 with Retry-After becomes a rate-limit text on me,
    // ingest and fetch, but the device call reports it as a plain failure. A Retry-After with
    // non-ASCII bytes is left out of the message. A 302 is reported as a failure, not followed.
    // Multi-line bodies are kept whole.
    const std::vector<Case> cases = {
        {"404",
         {404, "nope"},
         {"token verification failed with 404 Not Found: nope"},
         {"snapshot upload failed with 404 Not Found: nope"},
         {"snapshot `id-1` not found on the platform — check the id on the dashboard"},
         {"device authorization request failed with 404 Not Found: nope"}},
        {"429 with retry-after",
         {429, "slow", {{"Retry-After", "120"}}},
         {"rate limited by the platform — retry in 120s; try again shortly"},
         {"rate limited by the platform — retry in 120s; try again shortly"},
         {"rate limited by the platform — retry in 120s; try again shortly"},
         {"device authorization request failed with 429 Too Many Requests: slow"}},
        {"429 with a date",
         {429, "", {{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}}},
         {"rate limited by the platform — retry in Wed, 21 Oct 2026 07:28:00 GMTs; try again shortly"},
         {},
         {},
         {}},
        {"429 without retry-after",
         {429, ""},
         {"rate limited by the platform; try again shortly"},
         {"rate limited by the platform; try again shortly"},
         {"rate limited by the platform; try again shortly"},
         {}},
        {"429 with non-ASCII retry-after",
         {429, "", {{"Retry-After", "12\xc3\xa9"}}},
         {"rate limited by the platform; try again shortly"},
         {},
         {},
         {}},
        {"503",
         {503, "down\nfor maintenance"},
         {"token verification failed with 503 Service Unavailable: down\nfor maintenance"},
         {"snapshot upload failed with 503 Service Unavailable: down\nfor maintenance"},
         {"fetching snapshot failed with 503 Service Unavailable: down\nfor maintenance"},
         {"device authorization request failed with 503 Service Unavailable: down\nfor maintenance"}},
        {"599",
         {599, "x"},
         {"token verification failed with 599 <unknown status code>: x"},
         {},
         {"fetching snapshot failed with 599 <unknown status code>: x"},
         {}},
        {"redirect is not followed",
         {302, "", {{"Location", "/elsewhere"}}},
         {"token verification failed with 302 Found: "},
         {},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All four routes are set again in every case, so each call sees this case's reply.
        for (const char* target : {"/api/cli/me", "/api/snapshots/id-1"}) fake.reply("GET", target, {c.reply});
        for (const char* target : {"/api/ingest", "/api/device/code"}) fake.reply("POST", target, {c.reply});
        // The date case fills "{}s" verbatim: the value is text, not a number.
        if (!c.me.empty()) {
            EXPECT_EQ(chain_of([&] { me(client, "t"); }), c.me);
        }
        if (!c.ingest.empty()) {
            EXPECT_EQ(chain_of([&] { ingest(client, "t", nlohmann::json::object()); }), c.ingest);
        }
        if (!c.fetch.empty()) {
            EXPECT_EQ(chain_of([&] { fetch_snapshot(client, "t", "id-1"); }), c.fetch);
        }
        if (!c.device.empty()) {
            EXPECT_EQ(chain_of([&] { request_device_code(client, std::nullopt); }), c.device);
        }
    }
}

// The poll result is a variant, and its index encodes the outcome: 0 to 4 for
// authorization_pending, slow_down, a 200 with a token, access_denied and expired_token. The code
// is matched case-sensitively, so Slow_Down is an error that quotes it. An empty body, a null
// error or a non-object body all give "unknown error".
TEST(HostedPlatformTest, PollOutcomes) {
    FakePlatform fake;
    auto client = http_client(fake.url());
    struct Case {
        FakeReply reply;
        std::size_t index;  // of the outcome; npos for an error
        std::string error;
    };
    // npos marks the error rows, since no variant index can equal it.
    const std::size_t error = std::string::npos;
    const std::vector<Case> cases = {
        {{400, R"({"error":"authorization_pending"})"}, 0, ""},
        {{429, R"({"error":"slow_down"})"}, 1, ""},
        {{200, R"({"access_token":"tok","account":{"email":"a@b"}})"}, 2, ""},
        {{403, R"({"error":"access_denied"})"}, 3, ""},
        {{400, R"({"error":"expired_token"})"}, 4, ""},
        {{500, R"({"error":"Slow_Down"})"}, error, "device token poll failed: Slow_Down"},
        {{400, ""}, error, "device token poll failed: unknown error"},
        {{400, R"({"error":null})"}, error, "device token poll failed: unknown error"},
        {{400, R"([1])"}, error, "device token poll failed: unknown error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.body);
        fake.reply("POST", "/api/device/token", {c.reply});
        if (c.index == error) {
            EXPECT_EQ(chain_of([&] { poll_device_token(client, "dc"); }), std::vector<std::string>{c.error});
        } else {
            auto outcome = poll_device_token(client, "dc");
            EXPECT_EQ(outcome.index(), c.index);
        }
    }
    // The approved alternative carries the token and an optional account, which is read through
    // ->.
    fake.reply("POST", "/api/device/token", {{200, R"({"access_token":"tok","account":{"email":"a@b"}})"}});
    auto approved = std::get<Approved>(poll_device_token(client, "dc"));
    EXPECT_EQ(approved.token.access_token, "tok");
    EXPECT_EQ(approved.token.account->email, "a@b");
}

// Fields are read by name. Unknown ones are ignored, and missing or null optional ones come back
// as nullopt. Duplicate keys, missing required fields and non-object bodies fail with two
// messages: a fixed outer text, then the decoder's detail.
TEST(HostedPlatformTest, RepliesAreReadByFieldName) {
    FakePlatform fake;
    auto client = http_client(fake.url());
    // Two queued replies serve the two ingest calls in order: an empty object, then a null
    // snapshotId beside an unknown field.
    fake.reply("POST", "/api/ingest", {{200, "{}"}, {200, R"({"snapshotId":null,"other":1})"}});
    EXPECT_EQ(ingest(client, "t", {}), std::nullopt);
    EXPECT_EQ(ingest(client, "t", {}), std::nullopt);

    fake.reply("GET", "/api/cli/me", {{200, "{}"}, {200, R"({"email":"a","email":"b"})"}, {200, "[]"}});
    auto identity = me(client, "t");
    EXPECT_FALSE(identity.userId || identity.email || identity.name);
    auto duplicate = chain_of([&] { me(client, "t"); });
    ASSERT_EQ(duplicate.size(), 2u);
    EXPECT_EQ(duplicate[0], "error decoding response body");
    EXPECT_THAT(duplicate[1], HasSubstr("duplicate field `email`"));
    EXPECT_THAT(chain_of([&] { me(client, "t"); }).back(), HasSubstr("expected struct Identity"));

    // access_token is required even when the rest of the reply is present.
    fake.reply("POST", "/api/device/token", {{200, R"({"account":null})"}});
    auto missing = chain_of([&] { poll_device_token(client, "dc"); });
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(missing[0], "error decoding response body");
    EXPECT_THAT(missing[1], HasSubstr("missing field `access_token`"));

    // Three replies for three fetches: a missing snapshot, a repeated snapshot, and a JSON null in
    // place of an object.
    fake.reply("GET", "/api/snapshots/x",
               {{200, R"({"other":1})"}, {200, R"({"snapshot":1,"snapshot":2})"}, {200, "null"}});
    EXPECT_THAT(chain_of([&] { fetch_snapshot(client, "t", "x"); }),
                ElementsAre("error decoding response body", HasSubstr("missing field `snapshot`")));
    EXPECT_THAT(chain_of([&] { fetch_snapshot(client, "t", "x"); }),
                ElementsAre("error decoding response body", HasSubstr("duplicate field `snapshot`")));
    EXPECT_THAT(chain_of([&] { fetch_snapshot(client, "t", "x"); }),
                ElementsAre("error decoding response body", HasSubstr("expected struct SnapshotEnvelope")));
}

TEST(HostedPlatformTest, UnsafeRequestsAreNeverSent) {
    FakePlatform fake;
    // port keeps its leading colon, for example ":12345" taken from the fake's URL, so it can be
    // appended to any host.
    const std::string port = fake.url().substr(fake.url().rfind(':'));
    struct Case {
        std::string base;
        bool sent;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1" + port, true},
        {"http://localhost" + port, true},
        {"HTTP://LocalHost" + port, true},
        {"http://[::1]" + port, true},
        {"http://127.0.0.2" + port, false},
        {"http://localhost.example.com" + port, false},
        {"http://localhost@example.com" + port, false},
        {"http://example.com/127.0.0.1", false},
        {"ftp://127.0.0.1" + port, false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        auto client = http_client(c.base);
        auto chain = chain_of([&] { me(client, "t"); });
        if (c.sent) {
            // Sent: the fake answers 404, or ([::1], where it does not
            // listen) the connection is refused; never refused by velk.
            for (const auto& message : chain) EXPECT_THAT(message, ::testing::Not(HasSubstr("refusing")));
            EXPECT_FALSE(chain.empty());
            continue;
        }
        ASSERT_EQ(chain.size(), 2u);
        EXPECT_EQ(chain[0], "failed to reach the platform");
        EXPECT_EQ(chain[1], "refusing to send to " + c.base + "/api/cli/me: the platform URL must use https");
    }
    // The three IPv4 and name cases reach the fake, while [::1] may fail to connect; so the check
    // is at least three, not an exact count.
    auto requests = fake.requests().size();
    EXPECT_GE(requests, 3u);

    // A token ending in CR never reaches the wire.
    auto client = http_client(fake.url());
    auto chain = chain_of([&] { me(client, "tok\r"); });
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0], "failed to reach the platform");
    EXPECT_THAT(chain[1], HasSubstr("control character"));
    // The count is unchanged, which shows the CR token was stopped before any request went out.
    EXPECT_EQ(fake.requests().size(), requests);
}

// The fake is destroyed at the end of the inner block, so nothing listens at url any more and
// every call fails to connect. Each call then wraps the transport error in its own first message.
TEST(HostedPlatformTest, UnreachablePlatformGivesEachCallsText) {
    std::string url;
    {
        FakePlatform gone;
        url = gone.url();
    }
    auto client = http_client(url);
    // at(0) throws on an empty chain, which fails the check instead of reading past the end.
    auto first = [&](const std::function<void()>& f) { return chain_of(f).at(0); };
    EXPECT_EQ(first([&] { request_device_code(client, std::nullopt); }),
              "failed to reach the platform — check the URL and your connection");
    EXPECT_EQ(first([&] { poll_device_token(client, "d"); }), "failed to reach the platform while polling for approval");
    EXPECT_EQ(first([&] { me(client, "t"); }), "failed to reach the platform");
    EXPECT_EQ(first([&] { ingest(client, "t", {}); }), "failed to reach the platform ingest endpoint");
    EXPECT_EQ(first([&] { fetch_snapshot(client, "t", "x"); }), "failed to reach the platform");
    EXPECT_EQ(chain_of([&] { me(client, "t"); }).size(), 2u) << "the transport error is the cause";
}

}  // namespace
}  // namespace velk::platform

namespace velk::platform {
namespace {

// Peers are verified: a loopback https server with a certificate nobody
// signed is never talked to.
TEST(HostedPlatformTest, SelfSignedHttpsIsRefused) {
    test::TempDir dir;
    const auto cert = (dir.path() / "cert.pem").string();
    const auto key = (dir.path() / "key.pem").string();
    auto made = test::run_process({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                                   "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                                   "subjectAltName=IP:127.0.0.1"},
                                  {{{"PATH", "/usr/bin:/bin"}}, std::nullopt, ""});
    // If openssl fails, the test stops here and shows openssl's stderr.
    ASSERT_EQ(made.status, 0) << made.err;

    httplib::SSLServer server(cert.c_str(), key.c_str());
    // served counts handler calls; it staying at zero shows the TLS handshake failed before any
    // request was read.
    int served = 0;
    server.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++served;
        res.set_content("{}", "application/json");
    });
    // Binding to any port picks a free one, and the client is then built from the port returned.
    const int port = server.bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks, so it runs on its own thread; the wait loop that follows keeps the
    // client from connecting before the server is running.
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    auto client = http_client("https://127.0.0.1:" + std::to_string(port));
    auto chain = chain_of([&] { me(client, "tok"); });
    // Stopping and joining before any ASSERT matters, because an ASSERT returns early, and a
    // std::thread destroyed while still joinable calls std::terminate.
    server.stop();
    thread.join();
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0], "failed to reach the platform");
    EXPECT_THAT(chain[1], HasSubstr("certificate"));
    EXPECT_EQ(served, 0);
}

}  // namespace
}  // namespace velk::platform
