// The real host facts and registry reads of the Windows side.
#include <gtest/gtest.h>

#include <string>

#include "base/platform.hpp"

namespace velk::platform {
namespace {

const std::string k_current_version = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

TEST(MachineFactsWin, HostCpuAndMemory) {
    const MachineFacts facts = machine_facts();
    ASSERT_TRUE(facts.host_name.has_value());
    EXPECT_FALSE(facts.host_name->empty());
    EXPECT_GT(facts.cpu_count, 0u);
    EXPECT_TRUE(facts.cpu_brand.has_value());
    EXPECT_GT(facts.total_memory_bytes, 0u);
}

TEST(RegistryWin, ReadsTextAndNumbersOfCurrentVersion) {
    const auto build = local_machine_text(k_current_version, "CurrentBuildNumber");
    ASSERT_TRUE(build.has_value());
    EXPECT_FALSE(build->empty());
    EXPECT_EQ(build->find_first_not_of("0123456789"), std::string::npos) << *build;
    // The test prefix is a Windows 10 machine: both 32-bit values are there.
    const auto install_date = local_machine_dword(k_current_version, "InstallDate");
    ASSERT_TRUE(install_date.has_value());
    EXPECT_GT(*install_date, 0u);
    const auto major = local_machine_dword(k_current_version, "CurrentMajorVersionNumber");
    ASSERT_TRUE(major.has_value());
    EXPECT_GE(*major, 10u);

    // Wrong kinds and missing names or keys read as none.
    EXPECT_EQ(local_machine_dword(k_current_version, "CurrentBuildNumber"), std::nullopt);
    EXPECT_EQ(local_machine_text(k_current_version, "CurrentMajorVersionNumber"), std::nullopt);
    EXPECT_EQ(local_machine_text(k_current_version, "NoSuchValueHere"), std::nullopt);
    EXPECT_EQ(local_machine_text("SOFTWARE\\NoSuchKeyHere", "x"), std::nullopt);
}

}  // namespace
}  // namespace velk::platform
