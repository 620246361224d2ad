// The GitHub client against a loopback stand-in: the creation request on the
// wire, how replies and statuses are read, and the tokens that never leave.

#include "integrations/github.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/error_chain.hpp"
#include "support/fake_platform.hpp"

namespace velk::github {
namespace {

using test::chain_of;
using test::FakePlatform;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The fake answers 201, and create_private_repo returns the reply's clone_url. The name is sent
// exactly as given, blanks and slash included. The token goes after "Bearer " untrimmed, as the
// space in "tok en" shows.
TEST(GitHubTest, CreationSendsTheBodyAndHeadersInOrder) {
    FakePlatform fake;
    fake.reply("POST", "/user/repos", {{201, R"({"id":7,"clone_url":"https://example.test/me/r.git","private":true})"}});

    EXPECT_EQ(create_private_repo("tok en", " me/r ", fake.url()), "https://example.test/me/r.git");

    // requests() lists what reached the fake; a size of one shows a single POST with no retry.
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/user/repos");
    // The body's field order is fixed: name, private, description, auto_init.
    EXPECT_EQ(requests[0].body,
              R"({"name":" me/r ","private":true,"description":"Private Velk developer environment snapshots","auto_init":false})");
    EXPECT_EQ(requests[0].header("user-agent"), "velk-cli");
    EXPECT_EQ(requests[0].header("accept"), "application/vnd.github+json");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer tok en");
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
}

// client() builds exactly three headers in this order; content-type is absent here and appears
// only on the creation request. With no base argument, api_base is the public GitHub API.
TEST(GitHubTest, DefaultHeadersInTheirOrder) {
    // Building a client sends nothing, so an address where nothing listens is enough here.
    const Client c = client("t", "http://127.0.0.1:1");
    ASSERT_EQ(c.headers.size(), 3u);
    EXPECT_EQ(c.headers[0].name, "user-agent");
    EXPECT_EQ(c.headers[1].name, "accept");
    EXPECT_EQ(c.headers[2].name, "authorization");
    EXPECT_EQ(c.headers[2].value, "Bearer t");
    EXPECT_EQ(client("t").api_base, "https://api.github.com");
}

// A failing status becomes one message: the fixed prefix, the code with its reason phrase, a
// colon, then the raw body verbatim. An unknown code like 599 gets a placeholder phrase, and an
// empty body still leaves ": " at the end.
TEST(GitHubTest, FailedCreationNamesStatusAndBody) {
    struct Case {
        int status;
        std::string body;
        std::string message;
    };
    const std::string taken =
        R"({"message":"Repository creation failed.","errors":[{"resource":"Repository","code":"custom","field":"name","message":"name already exists on this account"}]})";
    for (const Case& c : std::vector<Case>{
             {422, taken, "GitHub repository creation failed with 422 Unprocessable Entity: " + taken},
             {401, R"({"message":"Bad credentials"})",
              R"(GitHub repository creation failed with 401 Unauthorized: {"message":"Bad credentials"})"},
             {599, "", "GitHub repository creation failed with 599 <unknown status code>: "},
         }) {
        FakePlatform fake;
        fake.reply("POST", "/user/repos", {{c.status, c.body}});
        // A single-element ElementsAre also asserts that the error has no nested cause.
        EXPECT_THAT(chain_of([&] { create_private_repo("t", "r", fake.url()); }), ElementsAre(c.message))
            << c.status;
    }
}

// A 201 alone is not enough: the body must be an object holding exactly one string clone_url. A
// missing field, a repeated one, an array or a number each fail with one decoder message, matched
// by a distinctive substring.
TEST(GitHubTest, RepliesOfTheWrongShape) {
    struct Case {
        std::string body;
        std::string part;
    };
    for (const Case& c : std::vector<Case>{
             {R"({"id":1})", "missing field `clone_url`"},
             {R"({"clone_url":"a","clone_url":"b"})", "duplicate field `clone_url`"},
             {R"(["clone_url"])", "struct GitHubRepository"},
             {R"({"clone_url":5})", "expected a string"},
         }) {
        FakePlatform fake;
        fake.reply("POST", "/user/repos", {{201, c.body}});
        const auto chain = chain_of([&] { create_private_repo("t", "r", fake.url()); });
        ASSERT_EQ(chain.size(), 1u) << c.body;
        EXPECT_THAT(chain[0], HasSubstr(c.part));
    }
}

// Tokens holding LF, CR, NUL, DEL or tab are all rejected while the authorization header is built,
// and tab counts as a control character too. The empty request log at the end shows none of them
// reached the fake.
TEST(GitHubTest, TokensAHeaderCannotCarryAreRefusedBeforeSending) {
    FakePlatform fake;
    // The explicit length 3 keeps the NUL inside the token; without it the string would end at
    // that character.
    for (const std::string& token : std::vector<std::string>{"\n", "ab\r\ncookie: x", std::string("a\0b", 3), "\x7f", "a\tb"}) {
        EXPECT_THAT(chain_of([&] { create_private_repo(token, "r", fake.url()); }),
                    ElementsAre("invalid GitHub token header", "header `authorization` holds a control character"));
    }
    EXPECT_TRUE(fake.requests().empty());
}

// Plain http to a host off this machine is refused, and the message names the full target: base
// plus /user/repos.
TEST(GitHubTest, PlainHttpOffThisMachineIsRefused) {
    const auto chain = chain_of([] { create_private_repo("t", "r", "http://192.0.2.1:9"); });
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_THAT(chain[0], HasSubstr("refusing to send to http://192.0.2.1:9/user/repos"));
}

// Replies are queued per route and used one per request: the first lookup gets the 200, the second
// the 502.
TEST(GitHubTest, LatestReleaseIsAskedWithoutAToken) {
    FakePlatform fake;
    fake.reply("GET", "/repos/me/fork/x/releases/latest",
               {{200, R"({"tag_name":"v1.2.0","id":3,"assets":[{"name":"velk.exe","browser_download_url":"https://d/1","size":9}]})"},
                {502, "bad gateway"}});
    const GitHubRelease release = latest_release("me", "fork/x", fake.url());
    EXPECT_EQ(release.tag_name, "v1.2.0");
    ASSERT_EQ(release.assets.size(), 1u);
    EXPECT_EQ(release.assets[0].name, "velk.exe");
    EXPECT_EQ(release.assets[0].browser_download_url, "https://d/1");
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("user-agent"), "velk-cli");
    EXPECT_EQ(requests[0].header("accept"), "application/vnd.github+json");
    // The lookup is anonymous: no authorization header is present at all.
    EXPECT_EQ(requests[0].headers.count("authorization"), 0u);

    EXPECT_THAT(chain_of([&] { latest_release("me", "fork/x", fake.url()); }),
                ElementsAre("GitHub release lookup failed with 502 Bad Gateway: bad gateway"));
    // A release without an assets field is a decoding error, not an empty list.
    fake.reply("GET", "/repos/a/b/releases/latest", {{200, R"({"tag_name":"v1"})"}});
    EXPECT_THAT(chain_of([&] { latest_release("a", "b", fake.url()); })[0], HasSubstr("missing field `assets`"));
}

// Redirects are followed on 301, 302 and 307. Relative Locations resolve against the current URL:
// b?x=1 from /rel/a gives /rel/b?x=1, and /abs from there gives the root path /abs.
TEST(GitHubTest, DownloadsFollowRedirectsOnlyToSafePlaces) {
    FakePlatform fake;
    const std::string base = fake.url();
    fake.reply("GET", "/dl/velk.exe", {{302, "", {{"Location", base + "/cdn/velk.exe"}}}});
    fake.reply("GET", "/cdn/velk.exe", {{200, std::string("MZ\0\x90", 4)}});
    fake.reply("GET", "/rel/a", {{301, "", {{"Location", "b?x=1"}}}});
    fake.reply("GET", "/rel/b?x=1", {{307, "", {{"Location", "/abs"}}}});
    fake.reply("GET", "/abs", {{200, "relative"}});
    fake.reply("GET", "/missing", {{404, "nope"}});
    fake.reply("GET", "/away", {{302, "", {{"Location", "http://192.0.2.1/velk.exe"}}}});
    // Builds a chain from loop0 to loop11, one 302 per link, with a 200 only at loop11: eleven
    // redirects from loop0, ten from loop1.
    for (int i = 0; i < 11; ++i) {
        fake.reply("GET", "/loop" + std::to_string(i), {{302, "", {{"Location", "/loop" + std::to_string(i + 1)}}}});
    }
    fake.reply("GET", "/loop11", {{200, "end"}});

    EXPECT_EQ(download_asset({"velk.exe", base + "/dl/velk.exe"}), std::string("MZ\0\x90", 4));
    EXPECT_EQ(download_asset({"velk.exe", base + "/rel/a"}), "relative");
    EXPECT_EQ(download_asset({"velk.exe", base + "/loop1"}), "end");  // ten hops
    // Starting one link earlier takes eleven redirects, one more than the ten allowed. The error
    // names the starting URL.
    EXPECT_THAT(chain_of([&] { download_asset({"velk.exe", base + "/loop0"}); }),
                ElementsAre("too many redirects from " + base + "/loop0"));
    // The asset's name leads the message for a failed status, and no body is appended, unlike the
    // repository errors.
    EXPECT_THAT(chain_of([&] { download_asset({"velk.exe.sha256", base + "/missing"}); }),
                ElementsAre("velk.exe.sha256 download failed with 404 Not Found"));

    // The request count is taken here, so the refused cases below can be shown to add only the
    // first hop of /away.
    const std::size_t asked = fake.requests().size();
    struct Case {
        std::string url;
        std::string refused;
    };
    // Plain http to an outside host is refused whether it comes from a redirect or is given
    // directly. So are loopback with a user part, ftp and file. Each message repeats the exact URL
    // that was refused.
    for (const Case& c : std::vector<Case>{
             {base + "/away", "http://192.0.2.1/velk.exe"},
             {"http://192.0.2.1:9/velk.exe", "http://192.0.2.1:9/velk.exe"},
             {"http://user@127.0.0.1:9/velk.exe", "http://user@127.0.0.1:9/velk.exe"},
             {"ftp://127.0.0.1:9/velk.exe", "ftp://127.0.0.1:9/velk.exe"},
             {"file:///etc/passwd", "file:///etc/passwd"},
         }) {
        EXPECT_THAT(chain_of([&] { download_asset({"velk.exe", c.url}); }),
                    ElementsAre("refusing to download from " + c.refused + ": only https is allowed"))
            << c.url;
    }
    EXPECT_EQ(fake.requests().size(), asked + 1);  // only the first hop of /away
}

}  // namespace
}  // namespace velk::github
