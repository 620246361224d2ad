/*
 * probe_failed turns a failed probe into one diagnostic line: "warning: ", the probe name, "
 * failed: ", then each message of the error chain joined by ": ". Control bytes in both the name
 * and the messages are written as lowercase \xNN, so CR and LF cannot split the line. The test
 * catches that line with a collecting sink and then puts the previous sink back.
 */
#include "integrations/warning.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "base/diagnostics.hpp"
#include "base/error.hpp"

namespace velk::warning {
namespace {

std::mutex g_mutex;
std::vector<std::string> g_lines;

void keep_line(std::string_view line) {
    std::lock_guard lock(g_mutex);
    g_lines.emplace_back(line);
}

TEST(ProbeFailed, OneDiagnosticLineWithWhatToolsWroteEscaped) {
    g_lines.clear();
    diagnostics::Sink previous = diagnostics::set_sink(keep_line);
    try {
        with_context("command `npm ls` failed", [] { throw Error("\x1b]52;c;cm0=\x07" "boom\r\nsecond line\n"); });
    } catch (const std::exception& e) {
        probe_failed("package manager \x1b[2J probe", e);
    }
    diagnostics::set_sink(previous);
    EXPECT_EQ(g_lines, std::vector<std::string>{"warning: package manager \\x1b[2J probe failed: command `npm ls` failed: "
                                                "\\x1b]52;c;cm0=\\x07boom\\x0d\\x0asecond line\\x0a"});
}

}  // namespace
}  // namespace velk::warning
