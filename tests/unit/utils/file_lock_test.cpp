// The lock between processes, taken twice in one process: each FileLock opens
// the file anew, and a second open of the same file waits like another
// process would.
#include "utils/file_lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "base/error.hpp"

namespace velk::fs {
namespace {

namespace stdfs = std::filesystem;

// A fresh folder of its own (this test also runs on Windows, without the
// POSIX test helpers).
struct Scratch {
    stdfs::path path = stdfs::temp_directory_path() / ("velk-lock-" + std::to_string(std::random_device{}()));
    Scratch() { stdfs::create_directories(path); }
    ~Scratch() {
        std::error_code ignored;
        stdfs::remove_all(path, ignored);
    }
};

TEST(FileLock, ASecondHolderWaitsForTheFirst) {
    Scratch dir;
    const stdfs::path file = dir.path / ".history.lock";
    std::optional<FileLock> first(std::in_place, file);
    ASSERT_TRUE(stdfs::exists(file));

    std::atomic<bool> second_held{false};
    std::thread second([&] {
        FileLock lock(file);
        second_held = true;
    });
    // Waiting cannot prove the lock, only catch one that does not hold.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(second_held);
    first.reset();
    second.join();
    EXPECT_TRUE(second_held);

    // Released on the way out of the thread: it can be taken again at once.
    FileLock again(file);
    EXPECT_TRUE(stdfs::exists(file));
}

TEST(FileLock, AMissingFolderIsTheSystemError) {
    Scratch dir;
    try {
        FileLock lock(dir.path / "missing" / "x.lock");
        FAIL();
    } catch (const IoError& e) {
        EXPECT_FALSE(stdfs::exists(dir.path / "missing"));
        SUCCEED() << e.what();
    }
}

}  // namespace
}  // namespace velk::fs
