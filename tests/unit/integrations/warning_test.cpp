#include "integrations/warning.hpp"

#include <gtest/gtest.h>

#include "model/error.hpp"
#include "ui/streams.hpp"

namespace velk::warning {
namespace {

TEST(ProbeFailed, OneLineOnStandardErrorWithWhatToolsWroteEscaped) {
    ui::TestStreams io;
    try {
        with_context("command `npm ls` failed", [] { throw Error("\x1b]52;c;cm0=\x07" "boom\r\nsecond line\n"); });
    } catch (const std::exception& e) {
        probe_failed("package manager \x1b[2J probe", e);
    }
    EXPECT_EQ(io.err(),
              "warning: package manager \\x1b[2J probe failed: command `npm ls` failed: "
              "\\x1b]52;c;cm0=\\x07boom\\x0d\\x0asecond line\\x0a\n");
    EXPECT_EQ(io.out(), "");
}

}  // namespace
}  // namespace velk::warning
