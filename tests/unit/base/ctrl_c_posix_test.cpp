// The signal side of Ctrl-C, with real SIGINTs sent to this test process.
#include <gtest/gtest.h>

#include <csignal>
#include <limits>

#include "base/ctrl_c.hpp"

namespace velk::ctrl_c {
namespace {

bool sigint_is_default() {
    struct sigaction current {};
    sigaction(SIGINT, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

TEST(CtrlCHandler, SigintReachesTheProcessNotificationOnceInstalled) {
    ASSERT_TRUE(sigint_is_default());  // nothing takes Ctrl-C before it is asked to
    install_handler();
    install_handler();  // a second call changes nothing
    EXPECT_FALSE(sigint_is_default());
    ASSERT_EQ(raise(SIGINT), 0);
    // Only the signal can end this wait; the process is still here to see it.
    EXPECT_TRUE(process().wait_for(std::numeric_limits<std::uint64_t>::max()));
    ASSERT_EQ(raise(SIGINT), 0);
    EXPECT_TRUE(process().notified());
}

}  // namespace
}  // namespace velk::ctrl_c
