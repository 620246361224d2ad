#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <thread>

#include "base/ctrl_c.hpp"

namespace velk::ctrl_c {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto k_forever = std::numeric_limits<std::uint64_t>::max();

TEST(DeadlineAfter, ClampsWhatTheClockCannotHold) {
    const auto now = Clock::now();
    const auto room = std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now).count();
    EXPECT_EQ(deadline_after(now, 0), now);
    EXPECT_EQ(deadline_after(now, 60), now + std::chrono::seconds(60));
    EXPECT_EQ(deadline_after(now, static_cast<std::uint64_t>(room)), now + std::chrono::seconds(room));
    EXPECT_EQ(deadline_after(now, static_cast<std::uint64_t>(room) + 1), std::nullopt);
    EXPECT_EQ(deadline_after(now, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1),
              std::nullopt);
    EXPECT_EQ(deadline_after(now, k_forever), std::nullopt);
    EXPECT_EQ(deadline_after(Clock::time_point::max(), 1), std::nullopt);
}

TEST(Notification, ZeroWaitSeesOnlyAnEarlierNotification) {
    Notification n;
    EXPECT_FALSE(n.notified());
    EXPECT_FALSE(n.wait_for(0));
    n.notify();
    EXPECT_TRUE(n.notified());
    EXPECT_TRUE(n.wait_for(0));
}

TEST(Notification, LatchesForEveryLaterWait) {
    Notification n;
    n.notify();
    EXPECT_TRUE(n.wait_for(k_forever));
    EXPECT_TRUE(n.wait_for(3600));
    EXPECT_TRUE(n.notified());
}

// A wait longer than the clock holds must neither end at once (a wrapped
// deadline in the past) nor fail: only the notification ends it.
TEST(Notification, EndlessWaitEndsOnNotification) {
    for (std::uint64_t seconds : {k_forever, k_forever / 2, std::uint64_t{1} << 40}) {
        Notification n;
        std::thread other([&] { n.notify(); });
        EXPECT_TRUE(n.wait_for(seconds)) << seconds;
        other.join();
    }
}

TEST(Notification, ProcessHasOne) { EXPECT_EQ(&process(), &process()); }

}  // namespace
}  // namespace velk::ctrl_c
