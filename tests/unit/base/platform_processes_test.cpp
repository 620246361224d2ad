// The process table, read for real: this test's own process must be in it
// with its name, parent, executable and memory, and its CPU use must show
// once it has spent CPU time between two refreshes.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "base/platform.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace velk::platform {
namespace {

const ProcessEntry* find(const std::vector<ProcessEntry>& table, std::uint32_t pid) {
    for (const ProcessEntry& e : table) {
        if (e.pid == pid) return &e;
    }
    return nullptr;
}

std::filesystem::path own_executable() {
#ifdef _WIN32
    wchar_t path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    return std::filesystem::path(std::wstring(path, n));
#else
    return std::filesystem::read_symlink("/proc/self/exe");
#endif
}

TEST(ProcessTable, ListsThisProcess) {
    ProcessTable table;
    const auto& first = table.refresh();
    const ProcessEntry* self = find(first, current_process_id());
    ASSERT_NE(self, nullptr);
    std::filesystem::path exe = own_executable();
    EXPECT_EQ(from_utf8(self->executable), exe);
    // Linux cuts names to 15 bytes; Windows gives the file name.
    EXPECT_TRUE(to_utf8(exe.filename()).starts_with(self->name)) << self->name;
    EXPECT_FALSE(self->name.empty());
    EXPECT_GT(self->resident_bytes, 1u << 20);
#ifndef _WIN32
    // Wine starts a program from Linux without a Windows parent: no check there.
    EXPECT_EQ(self->parent_pid, static_cast<std::uint32_t>(getppid()));
#endif
    EXPECT_EQ(self->cpu_percent, 0.0);  // nothing to compare with yet
    EXPECT_GT(first.size(), 1u);

    // Spend CPU time until the clock of this process has moved on.
    std::clock_t start = std::clock();
    volatile std::uint64_t sink = 0;
    while (std::clock() - start < CLOCKS_PER_SEC / 5) sink = sink + 1;
    const ProcessEntry* busy = find(table.refresh(), current_process_id());
    ASSERT_NE(busy, nullptr);
    EXPECT_GT(busy->cpu_percent, 0.0);
}

}  // namespace
}  // namespace velk::platform
