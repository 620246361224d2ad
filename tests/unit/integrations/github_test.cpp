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

TEST(GitHubTest, CreationSendsTheBodyAndHeadersInOrder) {
    FakePlatform fake;
    fake.reply("POST", "/user/repos", {{201, R"({"id":7,"clone_url":"https://example.test/me/r.git","private":true})"}});

    EXPECT_EQ(create_private_repo("tok en", " me/r ", fake.url()), "https://example.test/me/r.git");

    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/user/repos");
    EXPECT_EQ(requests[0].body,
              R"({"name":" me/r ","private":true,"description":"Private Velk developer environment snapshots","auto_init":false})");
    EXPECT_EQ(requests[0].header("user-agent"), "velk-cli");
    EXPECT_EQ(requests[0].header("accept"), "application/vnd.github+json");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer tok en");
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
}

TEST(GitHubTest, DefaultHeadersInTheirOrder) {
    const Client c = client("t", "http://127.0.0.1:1");
    ASSERT_EQ(c.headers.size(), 3u);
    EXPECT_EQ(c.headers[0].name, "user-agent");
    EXPECT_EQ(c.headers[1].name, "accept");
    EXPECT_EQ(c.headers[2].name, "authorization");
    EXPECT_EQ(c.headers[2].value, "Bearer t");
    EXPECT_EQ(client("t").api_base, "https://api.github.com");
}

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
        EXPECT_THAT(chain_of([&] { create_private_repo("t", "r", fake.url()); }), ElementsAre(c.message))
            << c.status;
    }
}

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

TEST(GitHubTest, TokensAHeaderCannotCarryAreRefusedBeforeSending) {
    FakePlatform fake;
    for (const std::string& token : std::vector<std::string>{"\n", "ab\r\ncookie: x", std::string("a\0b", 3), "\x7f", "a\tb"}) {
        EXPECT_THAT(chain_of([&] { create_private_repo(token, "r", fake.url()); }),
                    ElementsAre("invalid GitHub token header", "header `authorization` holds a control character"));
    }
    EXPECT_TRUE(fake.requests().empty());
}

TEST(GitHubTest, PlainHttpOffThisMachineIsRefused) {
    const auto chain = chain_of([] { create_private_repo("t", "r", "http://192.0.2.1:9"); });
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_THAT(chain[0], HasSubstr("refusing to send to http://192.0.2.1:9/user/repos"));
}

}  // namespace
}  // namespace velk::github
