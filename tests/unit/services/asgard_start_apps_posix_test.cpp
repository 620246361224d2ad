/*
 * Runs list_start_apps against a fake powershell.exe shell script that is alone on PATH. The test
 * checks the arguments the process received and how its reply, exit code and stderr turn into
 * results or errors.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "asgard/start_apps.hpp"
#include "support/error_chain.hpp"
#include "support/test_support.hpp"
#include "support/test_env.hpp"

namespace velk::asgard {
namespace {

using ::testing::ElementsAre;

// A powershell.exe that logs its arguments and answers as told.
void fake_powershell(const std::filesystem::path& bin, const std::string& body) {
    // The script saves each argument on its own line in a file named after itself plus .args, then
    // runs body. chmod makes it executable so PATH lookup can run it.
    const auto path = bin / "powershell.exe";
    test::write_text(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n" + body);
    ::chmod(path.c_str(), 0755);
}

TEST(ListStartApps, RunsTheQueryAndReadsItsReply) {
    test::TempDir bin;
    test::ScopedEnv env{{"PATH", bin.path().string()}};
    fake_powershell(bin.path(), "printf '%s' '{\"Name\":\"Calc\",\"AppID\":\"c!App\"}'\n");
    EXPECT_THAT(list_start_apps(), ElementsAre(RawStartApp{"Calc", "c!App"}));
    std::vector<std::string> args;
    std::string line;
    // Rebuilds the argument list by splitting the log on newlines, so this works only while no
    // argument contains a newline.
    for (char c : test::read_text(bin / "powershell.exe.args")) {
        if (c == '\n') {
            args.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // The process received exactly the list that start_apps_arguments returns.
    EXPECT_EQ(args, start_apps_arguments());

    fake_powershell(bin.path(), "echo 'Get-StartApps : not recognized' >&2\nexit 1\n");
    // A non-zero exit gives a single error whose text holds the exit code and the stderr text.
    EXPECT_THAT(test::chain_of([] { list_start_apps(); }),
                ElementsAre("Get-StartApps failed (code 1): Get-StartApps : not recognized"));
}

TEST(ListStartApps, MissingPowershell) {
    test::TempDir bin;
    test::ScopedEnv env{{"PATH", bin.path().string()}};
    // With nothing on PATH the outer message names the failed launch, and at least one cause
    // follows it.
    const auto chain = test::chain_of([] { list_start_apps(); });
    ASSERT_GE(chain.size(), 2u);
    EXPECT_EQ(chain[0], "failed to invoke powershell.exe");
}

}  // namespace
}  // namespace velk::asgard
