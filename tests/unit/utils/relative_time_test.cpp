/*
 * Checks relative_time at each unit boundary, with now fixed so that each case is an age
 * subtracted from it.
 */
#include "utils/relative_time.hpp"

#include <gtest/gtest.h>

namespace velk {
namespace {

TEST(RelativeTimeTest, Boundaries) {
    using namespace std::chrono;
    const system_clock::time_point now{seconds(1'800'000'000)};
    // Ages are cut down to whole units: 3599 s reads 59m, 172799 s reads 47h, and days begin at
    // 172800 s. A full second in the future reads just now, but half a second still reads 0s.
    const std::vector<std::pair<milliseconds, std::string>> cases = {
        {milliseconds(0), "0s ago"},           {milliseconds(-500), "0s ago"},
        {milliseconds(-1000), "just now"},     {seconds(59), "59s ago"},
        {seconds(60), "1m ago"},               {seconds(3599), "59m ago"},
        {seconds(3600), "1h ago"},             {seconds(172799), "47h ago"},
        {seconds(172800), "2d ago"},           {seconds(86400 * 400), "400d ago"},
    };
    for (const auto& [age, text] : cases) {
        EXPECT_EQ(relative_time(now - age, now), text) << age.count() << "ms";
    }
}

}  // namespace
}  // namespace velk
