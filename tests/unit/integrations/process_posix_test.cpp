// The runner's program lookup and dispatch on Linux, with fake tools.
#include <gtest/gtest.h>

#include <csignal>

#include "integrations/process.hpp"
#include "model/error.hpp"
#include "support/test_support.hpp"
#include "test_env.hpp"

namespace velk::process {
namespace {

namespace stdfs = std::filesystem;
using test::FakeBin;
using test::ScopedEnv;
using test::TempDir;

// Tests `run_command` on Linux with sh scripts standing in for real tools. It covers exit codes
// after a signal, the PATH search order, routing `.cmd` and `.bat` files through a fake `cmd.exe`,
// the Scoop and Chocolatey install-folder fallbacks and the not-found error chain. This helper
// creates the parent folders and writes a `#!/bin/sh` script. It then sets the permissions to
// exactly owner read, write and execute so the lookup treats the file as runnable.
void make_script(const stdfs::path& file, const std::string& body) {
    stdfs::create_directories(file.parent_path());
    test::write_text(file, "#!/bin/sh\n" + body);
    stdfs::permissions(file, stdfs::perms::owner_all);
}

TEST(RunCommandPosix, ChildEndedBySignalReports128PlusTheSignal) {
    FakeBin bin;
    // The script sends the signal to its own process (`$$`), so the child ends by a signal rather
    // than by an exit code. The result follows the shell convention of 128 plus the signal number.
    bin.script("victim", "kill -TERM $$\n").system("kill");
    EXPECT_EQ(run_command("victim", {}).code, 128 + SIGTERM);
    bin.script("aborts", "kill -KILL $$\n");
    EXPECT_EQ(run_command("aborts", {}).code, 128 + SIGKILL);
}

TEST(RunCommandPosix, LooksNamesUpOnPathInOrderSkippingFilesThatCannotRun) {
    TempDir first, second;
    // Without execute permission this file must be passed over, so `tool` resolves to the one in
    // `second`.
    test::write_text(first / "tool", "not a program");  // no execute permission
    make_script(second / "tool", "echo second\n");
    make_script(second / "other", "echo other\n");
    ScopedEnv env{{"PATH", first.path().string() + ":" + second.path().string()}};
    EXPECT_EQ(run_command("tool", {}).stdout_text, "second");
    // Once `first` also holds a runnable `other`, it wins, because PATH folders are searched from
    // the first to the last.
    make_script(first / "other", "echo first\n");
    EXPECT_EQ(run_command("other", {}).stdout_text, "first");
}

TEST(RunCommandPosix, BatchFilesRunThroughCmdExeWithTheirArgumentsQuoted) {
    FakeBin bin;
    bin.fake("cmd.exe");
    make_script(bin.path() / "tool.CMD", "echo never run directly\n");
    make_script(bin.path() / "Legacy.Bat", "echo never run directly\n");
    make_script(bin.path() / "script.ps1", "echo ps1 ran \"$@\"\n");
    // With `.CMD` listed in PATHEXT, the bare name `tool` resolves to `tool.CMD`.
    bin.env().set("PATHEXT", ".COM;.EXE;.BAT;.CMD");
    std::string dir = bin.path().string();

    // The expected output shows the fake `cmd.exe` printing its own command line. The batch path
    // and each argument are quoted, the whole line after `/C` is wrapped in one more pair of
    // quotes, and `%` in an argument is written as `%%cd:~,%`.
    EXPECT_EQ(run_command("tool", {"a b", "50%"}).stdout_text,
              "cmd.exe /D /E:ON /V:OFF /C \"\"" + dir + "/tool.CMD\" \"a b\" \"50%%cd:~,%\"\"");
    EXPECT_EQ(run_command("Legacy.Bat", {}).stdout_text,
              "cmd.exe /D /E:ON /V:OFF /C \"\"" + dir + "/Legacy.Bat\"\"");
    // Only .cmd and .bat go through the interpreter; a .ps1 starts like any file.
    EXPECT_EQ(run_command(dir + "/script.ps1", {"x"}).stdout_text, "ps1 ran x");
}

// A line break cannot be passed to a batch file. `run_command` throws before anything starts, and
// the message shows the argument as given.
TEST(RunCommandPosix, BatchArgumentWithLineBreakIsAStartFailure) {
    FakeBin bin;
    bin.fake("cmd.exe");
    make_script(bin.path() / "tool.cmd", "");
    try {
        run_command(bin.path().string() + "/tool.cmd", {"a\nb"});
        FAIL() << "no error";
    } catch (const Error& e) {
        auto chain = error_chain(e);
        EXPECT_EQ(chain[0], "failed to start `" + bin.path().string() + "/tool.cmd a\nb`");
    }
}

TEST(RunCommandPosix, ScoopAndChocoFallBackToTheirInstallFolders) {
    FakeBin bin;
    bin.fake("cmd.exe");
    TempDir profile, scoop, choco, program_data;
    bin.env().set("USERPROFILE", profile.path().string());
    bin.env().set("SCOOP", scoop.path().string());
    bin.env().set("ChocolateyInstall", choco.path().string());
    bin.env().set("ProgramData", program_data.path().string());

    // Nothing installed: the name is passed on and cannot be started.
    EXPECT_THROW(run_command("scoop", {}), Error);
    EXPECT_THROW(run_command("choco", {}), Error);

    // The `.ps1` shim under `SCOOP` is started directly, not through `cmd.exe`.
    make_script(scoop.path() / "shims" / "scoop.ps1", "echo scoop.ps1 \"$@\"\n");
    EXPECT_EQ(run_command("scoop", {"export"}).stdout_text, "scoop.ps1 export");
    // The profile's `scoop.cmd` now takes over from the `SCOOP` shim. This follows the candidate
    // order checked below: profile folder first, and `.cmd` before `.ps1`.
    make_script(profile.path() / "scoop" / "shims" / "scoop.cmd", "");
    EXPECT_EQ(run_command("scoop", {"export"}).stdout_text,
              "cmd.exe /D /E:ON /V:OFF /C \"\"" + profile.path().string() + "/scoop/shims/scoop.cmd\" \"export\"\"");
    // The fallback is for the exact name only.
    EXPECT_THROW(run_command("Scoop", {}), Error);

    // The `ProgramData` copy is used only until a `choco.exe` exists under `ChocolateyInstall`,
    // which comes first among the candidates.
    make_script(program_data.path() / "chocolatey" / "bin" / "choco.exe", "echo programdata choco\n");
    EXPECT_EQ(run_command("choco", {}).stdout_text, "programdata choco");
    make_script(choco.path() / "bin" / "choco.exe", "echo installed choco\n");
    EXPECT_EQ(run_command("choco", {}).stdout_text, "installed choco");

    // Found on PATH, the name itself wins over the install folders.
    bin.script("choco", "echo path choco\n");
    EXPECT_EQ(run_command("choco", {}).stdout_text, "path choco");
}

TEST(Candidates, FollowTheEnvironmentInOrder) {
    // `std::nullopt` leaves `SCOOP` and `ChocolateyInstall` unset, so only the profile and
    // `ProgramData` folders give candidates.
    ScopedEnv env{{"USERPROFILE", "/home/u"}, {"SCOOP", std::nullopt}, {"ChocolateyInstall", std::nullopt},
                  {"ProgramData", "/pd"}};
    EXPECT_EQ(scoop_candidates(), (std::vector<stdfs::path>{"/home/u/scoop/shims/scoop.cmd",
                                                            "/home/u/scoop/shims/scoop.ps1"}));
    EXPECT_EQ(choco_candidates(), (std::vector<stdfs::path>{"/pd/chocolatey/bin/choco.exe",
                                                            "/pd/chocolatey/bin/choco.bat"}));
    // A variable set to nothing names no folder: the candidates would
    // otherwise be looked up relative to the current folder.
    env.set("SCOOP", "");
    EXPECT_EQ(scoop_candidates().size(), 2u);
    env.set("SCOOP", "/s");
    env.set("ChocolateyInstall", "/ci");
    // `SCOOP` candidates follow the profile's, while `ChocolateyInstall` candidates come before
    // `ProgramData`'s.
    EXPECT_EQ(scoop_candidates(),
              (std::vector<stdfs::path>{"/home/u/scoop/shims/scoop.cmd", "/home/u/scoop/shims/scoop.ps1",
                                        "/s/shims/scoop.cmd", "/s/shims/scoop.ps1"}));
    EXPECT_EQ(choco_candidates(), (std::vector<stdfs::path>{"/ci/bin/choco.exe", "/ci/bin/choco.bat",
                                                            "/pd/chocolatey/bin/choco.exe",
                                                            "/pd/chocolatey/bin/choco.bat"}));
}

TEST(RunCommandPosix, PathThatDoesNotExistFailsWithNotFound) {
    try {
        run_command("/nonexistent/velk/tool", {"a", "b c"});
        FAIL() << "no error";
    } catch (const Error& e) {
        // The first link gives the command line with its arguments joined by single blanks and not
        // quoted, so `b c` is not told apart from two arguments. The second link is the system's
        // error text.
        auto chain = error_chain(e);
        ASSERT_EQ(chain.size(), 2u);
        EXPECT_EQ(chain[0], "failed to start `/nonexistent/velk/tool a b c`");
        EXPECT_EQ(chain[1], "No such file or directory");
    }
}

}  // namespace
}  // namespace velk::process
