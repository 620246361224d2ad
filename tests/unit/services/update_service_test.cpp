// Which releases the updater looks at and when one counts as newer.

#include "services/update_service.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/error_chain.hpp"
#include "support/test_env.hpp"

namespace velk::update_service {
namespace {

using test::chain_of;
using ::testing::ElementsAre;

// Parsing drops one leading v or V and splits at dots and dashes. A piece that is not a plain
// number, or that overflows 64 bits, becomes 0. For example, "v0.14.0-beta.1" becomes 0,14,0 then
// 0 for "beta" and 1.
TEST(UpdateServiceTest, VersionLists) {
    struct Case {
        std::string text;
        std::vector<std::uint64_t> parts;
    };
    for (const Case& c : std::vector<Case>{
             {"0.13.1", {0, 13, 1}},
             {"v0.13.1", {0, 13, 1}},
             {"V0.13.1", {0, 13, 1}},
             {"v0.13.1-rc1", {0, 13, 1, 0}},
             {"v0.14.0-beta.1", {0, 14, 0, 0, 1}},
             {"1.2.", {1, 2, 0}},
             {"vv1", {0}},
             {"", {0}},
             {" 1.2", {0, 2}},
             {"+1.2", {0, 2}},
             {"18446744073709551616.1", {0, 1}},
             {"18446744073709551615", {18446744073709551615ull}},
         }) {
        EXPECT_EQ(parse_release_version(c.text), c.parts) << c.text;
    }
    // Only a single lowercase v is stripped: "vv1" keeps one v and "V1" keeps its V.
    EXPECT_EQ(strip_version_prefix("vv1"), "v1");
    EXPECT_EQ(strip_version_prefix("V1"), "V1");
}

TEST(UpdateServiceTest, NewerReleases) {
    struct Case {
        std::string release;
        bool newer;
    };
    for (const Case& c : std::vector<Case>{
             {"v0.13.1", false},
             {"0.13.1", false},
             {"v0.13.1-rc1", false},
             {"v0.14.0-beta.1", true},
             {"v0.13.1.1", true},
             {"v0.13.0", false},
             {"V0.14.0", true},
             {"V9.0.0", false},
             {"v0.12.99", false},
             {"v1", true},
         }) {
        EXPECT_EQ(is_newer(c.release, "0.13.1"), c.newer) << c.release;
    }
}

// The owner is the text before the first slash and everything after it is the name, once blanks
// and slashes are trimmed from both ends. A missing owner, a missing name, or text that is not
// UTF-8 gives the fallback.
TEST(UpdateServiceTest, ReleaseRepositoryFromTheVariableOrTheDefault) {
    struct Case {
        std::optional<std::string> value;
        ReleaseRepository repository;
    };
    const ReleaseRepository fallback{"velk-dev", "velk"};
    for (const Case& c : std::vector<Case>{
             {std::nullopt, fallback},
             {"me/fork", {"me", "fork"}},
             {"  //me/fork//\t", {"me", "fork"}},
             {"me/fork/extra", {"me", "fork/extra"}},
             {"justaname", fallback},
             {" /// ", fallback},
             {"", fallback},
             {std::string("me/f\xff"), fallback},
         }) {
        // The variable is set, or unset for nullopt, only for the body of each loop pass.
        test::ScopedEnv env{{"VELK_RELEASE_REPO", c.value}};
        EXPECT_EQ(release_repository(), c.repository) << c.value.value_or("(unset)");
    }
}

TEST(UpdateServiceTest, TheDefaultsAddress) {
    // Plain http is accepted, and only the first two path pieces after the host are used.
    EXPECT_EQ(parse_repository_url("http://github.com/a/b/tree/main//"), (ReleaseRepository{"a", "b"}));
    EXPECT_THAT(chain_of([] { parse_repository_url("https://gitlab.com/a/b"); }),
                ElementsAre("failed to parse GitHub repository URL for updater"));
    EXPECT_THAT(chain_of([] { parse_repository_url("https://github.com//b"); }),
                ElementsAre("missing repository owner in updater repository URL"));
    EXPECT_THAT(chain_of([] { parse_repository_url("https://github.com/a/"); }),
                ElementsAre("missing repository name in updater repository URL"));
}

}  // namespace
}  // namespace velk::update_service
