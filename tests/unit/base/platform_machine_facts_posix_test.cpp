// The stand-in reports this machine's own facts and has no registry.
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/platform.hpp"

namespace velk::platform {
namespace {

TEST(MachineFacts, ThisMachine) {
    const MachineFacts facts = machine_facts();
    char host[256] = {};
    // One byte is held back so the zero-filled buffer stays null-terminated even if the name fills
    // the rest.
    ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
    EXPECT_EQ(facts.host_name, std::string(host));
    // cpu_count must equal the number of processors currently online.
    EXPECT_EQ(facts.cpu_count, static_cast<std::uint64_t>(sysconf(_SC_NPROCESSORS_ONLN)));
    ASSERT_TRUE(facts.cpu_brand.has_value());

    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line, first_model;
    // Only the first "model name" line counts; the brand is the text after ": ", so "model name\t:
    // X" gives "X".
    while (first_model.empty() && std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) first_model = line.substr(line.find(':') + 2);
    }
    EXPECT_EQ(*facts.cpu_brand, first_model);
    // Physical page count times page size gives the total memory. Both are widened to 64 bits
    // first, so the product cannot overflow.
    EXPECT_EQ(facts.total_memory_bytes,
              static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<std::uint64_t>(sysconf(_SC_PAGE_SIZE)));
}

TEST(Registry, NoneOnTheStandIn) {
    const std::string key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    // Here both registry readers must give nullopt, even for the key the Windows test reads
    // successfully.
    EXPECT_EQ(local_machine_text(key, "CurrentBuildNumber"), std::nullopt);
    EXPECT_EQ(local_machine_dword(key, "CurrentMajorVersionNumber"), std::nullopt);
}

}  // namespace
}  // namespace velk::platform
