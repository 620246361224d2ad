// The archive's file layer on Windows (run under Wine): a time from an
// archive is outside input, and one past either end of what a file time
// holds must land at that end, not wrap around to some other date; and only a
// reparse point that names another place is a link.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>

#include "services/archive_fs.hpp"
#include "support/reparse_stand_ins_win.hpp"

namespace velk::archive_fs {
namespace {

namespace stdfs = std::filesystem;

TEST(ArchiveTimes, TimesOutsideAFileTimeStayAtItsEnds) {
    const stdfs::path dir = stdfs::temp_directory_path() /
                            ("velk-archive-times-" +
                             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    stdfs::create_directories(dir);
    const stdfs::path file = dir / "entry.txt";
    std::ofstream(file) << "x";

    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    // In the order of time; what is read back must keep that order, and the
    // ordinary times must come back exactly (the file system may narrow the
    // far ends further, but never past each other).
    const std::int64_t times[] = {lowest, -20'000'000'000, 0, 1'500'000'000, std::int64_t{1} << 62, highest};
    std::vector<std::int64_t> read;
    for (std::int64_t time : times) {
        ASSERT_NO_THROW(set_mtime(file, time)) << time;
        read.push_back(stat(file, false).mtime);
    }
    EXPECT_EQ(read[2], 0);
    EXPECT_EQ(read[3], 1'500'000'000);
    for (std::size_t i = 1; i < read.size(); ++i) EXPECT_LE(read[i - 1], read[i]) << "after " << times[i - 1];
    EXPECT_LT(read[1], 0);
    EXPECT_GT(read[4], 1'500'000'000);

    std::error_code ec;
    stdfs::remove_all(dir, ec);
}

TEST(ArchiveStat, OnlyAReparsePointThatNamesAnotherPlaceIsALink) {
    const stdfs::path dir = stdfs::temp_directory_path() /
                            ("velk-archive-reparse-" +
                             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (const char* name : {"cloud", "wsl", "unread"}) stdfs::create_directories(dir / name);
    for (const char* name : {"cloud.txt", "wsl.txt"}) std::ofstream(dir / name) << "x";
    const DWORD folder = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    const DWORD file = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT;
    const test::ReparseStandIns stand_ins({{L"cloud", {folder, test::k_cloud_folder_tag}},
                                           {L"wsl", {folder, test::k_wsl_link_tag}},
                                           {L"unread", {folder, 0}},
                                           {L"cloud.txt", {file, test::k_cloud_file_tag}},
                                           {L"wsl.txt", {file, test::k_wsl_link_tag}}});
    struct Case {
        const char* name;
        Kind kind;
    };
    const Case cases[] = {
        {"cloud", Kind::directory}, {"wsl", Kind::symlink},      {"unread", Kind::symlink},
        {"cloud.txt", Kind::regular}, {"wsl.txt", Kind::symlink},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stat(dir / c.name, false).kind, c.kind) << c.name;
        // Followed, each is what the system presents.
        const bool is_folder = std::string(c.name).find('.') == std::string::npos;
        EXPECT_EQ(stat(dir / c.name, true).kind, is_folder ? Kind::directory : Kind::regular) << c.name;
    }

    std::error_code ec;
    stdfs::remove_all(dir, ec);
}

}  // namespace
}  // namespace velk::archive_fs
