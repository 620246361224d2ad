// `velk init` as a program: its PATH question goes to the terminal without a
// check of its own, so with standard error redirected it fails there.

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace velk {
namespace {

namespace stdfs = std::filesystem;
using test::TempDir;

TEST(InitE2e, WithStandardErrorRedirectedTheFirstPathQuestionFails) {
    TempDir home, fakes, local, program_files;
    stdfs::create_symlink(stdfs::path(VELK_FAKES_DIR) / "reg", fakes / "reg");
    auto env = test::base_env(home.path());
    env["PATH"] = fakes.path().string() + ":/usr/bin:/bin";
    env["LOCALAPPDATA"] = local.path().string();
    env["ProgramFiles"] = program_files.path().string();
    const auto r = test::run_velk({"--velk-dir", (home / "vault").string(), "init"}, env);
    EXPECT_EQ(r.status, 1);
    const std::string binary_dir = stdfs::path(VELK_BINARY).parent_path().string();
    EXPECT_NE(r.out.find("  !  current executable directory is missing from PATH: " + binary_dir + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("added to User PATH"), std::string::npos);
    EXPECT_NE(r.err.find("not a terminal"), std::string::npos) << r.err;
    EXPECT_TRUE(stdfs::is_directory(home / "vault" / "snapshots"));
}

}  // namespace
}  // namespace velk
