// Files that must never replace another (backups), on both systems.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "utils/fs.hpp"

namespace velk::fs {
namespace {

namespace stdfs = std::filesystem;

// Each test gets a folder under the system temp directory named by the steady clock's tick count.
// The destructor removes it through the error_code overload, so a failed clean-up never throws
// from a destructor.
struct Scratch {
    stdfs::path dir = stdfs::temp_directory_path() /
                      ("velk-new-file-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    ~Scratch() {
        std::error_code ec;
        stdfs::remove_all(dir, ec);
    }
};

TEST(WriteNewFile, TakenNamesGetANumberBeforeTheExtension) {
    Scratch scratch;
    // Neither the scratch folder nor logs exists yet. The same name is asked for three times, so
    // the second and third writes find it taken and get -2 and -3 before the last extension, while
    // each earlier file keeps its own text.
    const stdfs::path name = scratch.dir / "logs" / "settings.json.20260101T000000.bak";
    const auto first = write_new_file(name, "one");
    const auto second = write_new_file(name, "two");
    const auto third = write_new_file(name, "three");
    EXPECT_EQ(first.filename(), "settings.json.20260101T000000.bak");
    EXPECT_EQ(second.filename(), "settings.json.20260101T000000-2.bak");
    EXPECT_EQ(third.filename(), "settings.json.20260101T000000-3.bak");
    EXPECT_EQ(read_file(first), "one");
    EXPECT_EQ(read_file(second), "two");
    EXPECT_EQ(read_file(third), "three");
}

}  // namespace
}  // namespace velk::fs
