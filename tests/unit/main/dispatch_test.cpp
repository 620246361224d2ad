/*
 * Checks that dispatch turns asgard into activate named "asgard" with both flags kept in place,
 * and that a command with no handler fails with an Error naming it.
 */
#include "main/dispatch.hpp"

#include <gtest/gtest.h>

#include "model/error.hpp"

namespace velk::app {
namespace {

// Gives the message of the Error that dispatch throws, or "no error", so two commands can be
// compared by how they fail.
std::string failure_of(cli::Commands command) {
    try {
        dispatch(CommandContext{VelkConfig::defaults(), "unused"}, std::move(command));
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

TEST(DispatchTest, AsgardGoesToTheActivateHandlerNamedAsgard) {
    EXPECT_EQ(asgard_as_activate(cli::AsgardArgs{false, true}), (cli::ActivateArgs{"asgard", false, true}));
    EXPECT_EQ(asgard_as_activate(cli::AsgardArgs{true, false}), (cli::ActivateArgs{"asgard", true, false}));
    EXPECT_EQ(failure_of(cli::AsgardArgs{false, true}), failure_of(cli::ActivateArgs{"asgard", false, true}));
}

TEST(DispatchTest, CommandsWithoutAHandlerFailNamingThemselves) {
    EXPECT_EQ(failure_of(cli::PsArgs{}), "`velk ps` is not available in this build yet");
    EXPECT_EQ(failure_of(cli::ActivateArgs{}), "`velk activate` is not available in this build yet");
}

}  // namespace
}  // namespace velk::app
