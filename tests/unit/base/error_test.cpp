#include "base/error.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace velk {
namespace {

std::string report_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return format_error_report(e);
    }
    return "no error";
}

TEST(ErrorTest, VariantMessagesAndDebugForms) {
    EXPECT_STREQ(MissingCommand("git").what(), "required command `git` was not found in PATH");
    EXPECT_STREQ(CommandFailed("npm ls", -3, "").what(), "command `npm ls` failed with exit code -3: ");
    EXPECT_EQ(MissingCommand(std::string("g\0\x01", 3)).debug(), "MissingCommand(\"g\\0\\u{1}\")");
    EXPECT_EQ(CommandFailed("x", 2, "boom\n").debug(),
              "CommandFailed { command: \"x\", code: 2, stderr: \"boom\\n\" }");
}

TEST(ErrorTest, ReportFormsByChainLength) {
    EXPECT_EQ(report_of([] { throw Error("not connected"); }), "Error: not connected");
    EXPECT_EQ(report_of([] { with_context("failed to read cfg", [] { throw_io(ENOENT); }); }),
              "Error: failed to read cfg\n\nCaused by:\n    No such file or directory");
    EXPECT_EQ(report_of([] { with_context("outer", [] { throw Error("first\nsecond"); }); }),
              "Error: outer\n\nCaused by:\n    first\n    second");
    EXPECT_EQ(report_of([] {
                  with_context("outer", [] { with_context("inner", [] { throw Error("leaf\nsecond line"); }); });
              }),
              "Error: outer\n\nCaused by:\n    0: inner\n    1: leaf\n       second line");
}

TEST(ErrorTest, FilesystemErrorsShowTheSystemMessage) {
    auto report = report_of([] {
        with_context("reading x", [] { (void)std::filesystem::file_size("/definitely/not/here"); });
    });
    EXPECT_EQ(report, "Error: reading x\n\nCaused by:\n    No such file or directory");
}

}  // namespace
}  // namespace velk
