// The Windows side of the file helpers, run under Wine by
// scripts/test_windows.sh: reading only regular files.
#include <gtest/gtest.h>

#include <windows.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "base/error.hpp"
#include "support/error_chain.hpp"
#include "utils/fs.hpp"

namespace velk::fs {
namespace {

namespace stdfs = std::filesystem;

struct Scratch {
    stdfs::path dir = stdfs::temp_directory_path() /
                      ("velk-fs-win-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    Scratch() { stdfs::create_directories(dir); }
    ~Scratch() {
        std::error_code ec;
        stdfs::remove_all(dir, ec);
    }
};

void write_plain(const stdfs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(RegularFilesOnWindows, ADeviceIsNotReadAndAFolderFailsAsBefore) {
    Scratch scratch;
    EXPECT_EQ(test::chain_text([] { read_file("NUL"); }), "NUL is not a regular file");
    EXPECT_EQ(test::chain_text([&] { read_file(scratch.dir); }), std::generic_category().message(EACCES));
    write_plain(scratch.dir / "plugin.toml", "name = \"x\"\n");
    EXPECT_EQ(read_file(scratch.dir / "plugin.toml"), "name = \"x\"\n");
}

}  // namespace
}  // namespace velk::fs
