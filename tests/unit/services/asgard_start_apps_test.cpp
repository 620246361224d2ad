/*
 * Covers parse_start_apps, which turns Get-StartApps JSON into RawStartApp values, and
 * StartAppCache, which fetches the list through a function the caller supplies. A reply may be
 * empty, one object or an array. A bad reply yields a two-level error chain: the shape being
 * parsed, then the underlying cause. The cache keeps no failed fetch, keeps a successful one even
 * when it is empty, and lets concurrent callers share one fetch.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "asgard/start_apps.hpp"
#include "base/error.hpp"
#include "support/error_chain.hpp"

namespace velk::asgard {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(StartApps, ReplyShapes) {
    // An empty reply means no apps, not an error.
    EXPECT_THAT(parse_start_apps(""), IsEmpty());
    EXPECT_THAT(parse_start_apps(R"({"Name":"Calculator","AppID":"Microsoft.WindowsCalculator_8wekyb3d8bbwe!App"})"),
                ElementsAre(RawStartApp{"Calculator", "Microsoft.WindowsCalculator_8wekyb3d8bbwe!App"}));
    // Extra keys are ignored, and entries with an empty name or a blank AppID are dropped. The
    // rest are sorted by name regardless of ASCII case, so Alpha, beta, zeta. Equal names keep
    // both entries in input order, and the non-ASCII name comes last.
    EXPECT_THAT(parse_start_apps(R"([{"Name":"zeta","AppID":"z","Extra":1},{"Name":"Alpha","AppID":"a"},)"
                                 R"({"Name":"beta","AppID":"b"},{"Name":"Ärger","AppID":"ä"},{"Name":" x ","AppID":" "},)"
                                 R"({"Name":"","AppID":"e"},{"Name":"beta","AppID":"b2"}])"),
                ElementsAre(RawStartApp{"Alpha", "a"}, RawStartApp{"beta", "b"}, RawStartApp{"beta", "b2"},
                            RawStartApp{"zeta", "z"}, RawStartApp{"Ärger", "ä"}));
    EXPECT_THAT(parse_start_apps(R"([{"Name":"only name","AppID":""}])"), IsEmpty());
}

TEST(StartApps, BadRepliesNameTheShape) {
    struct Case {
        std::string reply;
        std::string outer;
    };
    // The outer message follows the reply's first shape, array or object, and text trailing a
    // complete object is rejected.
    for (const auto& c : {Case{R"([{"Name":"a"}])", "parsing Get-StartApps JSON array"},
                          Case{R"({"Name":"a","Name":"b","AppID":"c"})", "parsing Get-StartApps JSON object"},
                          Case{R"({"Name":"a","AppID":"c"} x)", "parsing Get-StartApps JSON object"},
                          Case{"[5]", "parsing Get-StartApps JSON array"}}) {
        const auto chain = test::chain_of([&] { parse_start_apps(c.reply); });
        ASSERT_EQ(chain.size(), 2u) << c.reply;
        EXPECT_EQ(chain[0], c.outer);
    }
    const auto missing = test::chain_of([] { parse_start_apps(R"([{"Name":"a"}])"); });
    EXPECT_THAT(missing[1], ::testing::HasSubstr("missing field `AppID`"));
    const auto twice = test::chain_of([] { parse_start_apps(R"({"Name":"a","Name":"b","AppID":"c"})"); });
    EXPECT_THAT(twice[1], ::testing::HasSubstr("duplicate field `Name`"));
    const auto shape = test::chain_of([] { parse_start_apps("[5]"); });
    EXPECT_THAT(shape[1], ::testing::HasSubstr("struct RawStartApp"));
}

TEST(StartAppCache, KeepsOnlyWhatAFetchReturned) {
    StartAppCache cache;
    int fetches = 0;
    // The throwing fetch propagates its error and stores nothing, so the next call fetches again.
    EXPECT_THROW(cache.get([&]() -> std::vector<RawStartApp> {
        ++fetches;
        throw Error("Get-StartApps failed (code 1): ");
    }),
                 Error);
    EXPECT_THAT(cache.get([&] {
        ++fetches;
        return std::vector<RawStartApp>{};
    }),
                IsEmpty());
    // An empty list is kept too.
    EXPECT_THAT(cache.get([&] {
        ++fetches;
        return std::vector<RawStartApp>{{"Calc", "c"}};
    }),
                IsEmpty());
    // Two fetches happened: the one that threw and the one that returned the empty list. The third
    // call was served from the cache.
    EXPECT_EQ(fetches, 2);
}

// A caller that comes while the first one fetches waits for it and takes its
// list instead of fetching again.
TEST(StartAppCache, ASecondCallerWaitsForTheFirstFetch) {
    StartAppCache cache;
    // started tells the test the first fetch is running. release holds that fetch open so the
    // second caller arrives while it is still in progress.
    std::promise<void> started, release;
    auto first = std::async(std::launch::async, [&] {
        return cache.get([&] {
            started.set_value();
            release.get_future().wait();
            return std::vector<RawStartApp>{{"Calc", "c"}};
        });
    });
    // Waiting here ensures the first call already owns the fetch before the second call begins.
    started.get_future().wait();
    bool second_fetched = false;
    auto second = std::async(std::launch::async, [&] {
        return cache.get([&] {
            second_fetched = true;
            return std::vector<RawStartApp>{};
        });
    });
    // Whether the second caller is waiting or arrives after this, it must get the first list
    // without fetching.
    release.set_value();
    EXPECT_THAT(first.get(), ElementsAre(RawStartApp{"Calc", "c"}));
    EXPECT_THAT(second.get(), ElementsAre(RawStartApp{"Calc", "c"}));
    EXPECT_FALSE(second_fetched);
}

}  // namespace
}  // namespace velk::asgard
