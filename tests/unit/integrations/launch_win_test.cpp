#include "integrations/launch.hpp"

#include <gtest/gtest.h>

#include "base/error.hpp"

namespace velk::launch {
namespace {

TEST(LaunchWin, StartsAProgramByPathAndReportsAMissingOne) {
    EXPECT_NO_THROW(start_detached(VELK_PROCESS_CHILD, {"exit", "0"}));
    try {
        start_detached("velk-missing-program", {});
        FAIL() << "a missing program started";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code().value(), 2);  // ERROR_FILE_NOT_FOUND
    }
}

}  // namespace
}  // namespace velk::launch
