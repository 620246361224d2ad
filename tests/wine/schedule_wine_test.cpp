// velk.exe schedule and a one-shot watch under Wine. Wine's own schtasks.exe
// takes no /Create and answers every /Query with success, so the fake
// schtasks.exe stands first on the program path; what is checked is how
// velk.exe hands it the task command (quotes and blanks through
// CreateProcessW) and how it reads the answers.
#include <gtest/gtest.h>

#include "support/schedule_round.hpp"
#include "support/test_support.hpp"
#include "wine/wine_support.hpp"

namespace velk::test {
namespace {

namespace stdfs = std::filesystem;

TEST(WineSchedule, EnableStatusDisableThroughSchtasks) {
    TempDir root;
    stdfs::create_directories(root / "bin");
    stdfs::copy_file(wine::fake_programs() / "schtasks.exe", root / "bin" / "schtasks.exe");
    const auto folder = root / "Velk Tools";
    stdfs::create_directories(folder);
    const auto exe = folder / "velk.exe";
    stdfs::copy_file(wine::velk_exe(), exe);
    const wine::Env env{{"WINEPATH", wine::windows_path(root / "bin")},
                        {"VELK_FAKE_LOG", wine::windows_path(root / "log")},
                        {"VELK_FAKE_SCHTASKS_STATE", wine::windows_path(root / "task")}};
    auto velk = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {exe.string(), "--velk-dir", wine::windows_path(root / "vault")});
        return wine::run(args, env);
    };

    const auto r = velk({"schedule", "enable", "--interval", "hourly"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out,
              "\n  ✓  Scheduled `velk snapshot` — every hour\n"
              "  ·  runs as the current user; disable with velk schedule disable\n\n");
    EXPECT_EQ(read_text(root / "log"), "schtasks [/Create] [/TN] [VelkSnapshot] [/TR] [\"" + wine::windows_path(exe) +
                                           "\" snapshot] [/SC] [HOURLY] [/MO] [1] [/F]\r\n");
    expect_status_disable_round(velk);
}

TEST(WineWatch, OneShotSamplesTheWindowsEnvironmentBlock) {
    TempDir root;
    const auto record = root / "ravens" / "drift.jsonl";
    auto r = wine::velk({"--velk-dir", wine::windows_path(root / "vault"), "watch", "--interval", "0", "--json",
                         "--record", wine::windows_path(record)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[]\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(stdfs::exists(record));
}

}  // namespace
}  // namespace velk::test
