#pragma once
// What `velk schedule` shows once a task is registered, as the Linux binary
// and velk.exe under Wine both must: the status finds it, disable removes it,
// a second disable fails with schtasks's own words, and the status then
// finds none.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace velk::test {

inline void expect_status_disable_round(const std::function<ProcessResult(std::vector<std::string>)>& velk) {
    auto r = velk({"schedule", "status"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n  ✓  A scheduled snapshot task is registered (VelkSnapshot)\n\n");
    r = velk({"schedule", "disable"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n  ✓  Removed the scheduled snapshot task\n\n");
    r = velk({"schedule", "disable"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: schtasks failed to delete the task: ERROR: The system cannot find the file specified.\n");
    r = velk({"schedule", "status"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n  ·  No scheduled snapshot task — enable with velk schedule enable\n\n");
}

}  // namespace velk::test
