// The program's place on PATH: the comparison rules as tables, the registry
// read through a fake reg, the PATH change through a fake PowerShell.

#include "integrations/self_install.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/error_chain.hpp"
#include "support/test_env.hpp"

namespace velk::self_install {
namespace {

using test::chain_of;
using test::FakeBin;
using test::TempDir;
using ::testing::ElementsAre;

// Tests how the program finds its own folder on PATH. `split_path_list`, `normalize_path` and
// `path_contains_dir` are checked as tables, and `read_persistent_path` and `install_status` read
// the registry through a fake `reg` fed by the `VELK_FAKE_REG_*` variables. `add_to_user_path`
// hands its script to a fake `pwsh`, which records it to a file for the test to compare with
// `add_to_user_path_script`.
TEST(SelfInstall, SplitPathList) {
    // With `;` as the default separator, pieces are trimmed of blanks and tabs and empty pieces
    // are dropped. A trailing backslash stays part of its entry.
    EXPECT_THAT(split_path_list(" C:\\a ;;\tC:\\b\\;  ;C:\\Program Files\\x"),
                ElementsAre("C:\\a", "C:\\b\\", "C:\\Program Files\\x"));
    EXPECT_TRUE(split_path_list("").empty());
    EXPECT_TRUE(split_path_list(" ; ;").empty());
    EXPECT_THAT(split_path_list("/a: /b :", ':'), ElementsAre("/a", "/b"));
}

TEST(SelfInstall, NormalizeAndContains) {
    struct Case {
        std::string entry;
        bool holds;
    };
    const std::filesystem::path dir = "C:\\Users\\Ana\\AppData\\Local\\Velk\\bin";
    // By this table, comparison ignores case, surrounding blanks and the slash direction, and a
    // doubled trailing backslash. A single trailing `/` still makes the entry differ.
    // `%LOCALAPPDATA%` is not expanded, and the parent folder does not count as a match.
    for (const Case& c : std::vector<Case>{
             {"C:\\Users\\Ana\\AppData\\Local\\Velk\\bin", true},
             {"  c:\\users\\ana\\appdata\\local\\VELK\\BIN\\\\ ", true},
             {"C:/Users/Ana/AppData/Local/Velk/bin", true},
             {"C:/Users/Ana/AppData/Local/Velk/bin/", false},
             {"%LOCALAPPDATA%\\Velk\\bin", false},
             {"C:\\Users\\Ana\\AppData\\Local\\Velk", false},
         }) {
        EXPECT_EQ(path_contains_dir({"C:\\Windows", c.entry}, dir), c.holds) << c.entry;
    }
    EXPECT_EQ(normalize_path(" C:/A/B\\\\ "), "c:\\a\\b");
    EXPECT_EQ(normalize_path("C:/A/"), "c:\\a\\");
}

TEST(SelfInstall, ReadPersistentPathThroughReg) {
    FakeBin bin;
    bin.fake("reg");
    bin.env().set("VELK_FAKE_REG_USER_PATH", "C:\\Program   Files\\Git\\cmd;%LOCALAPPDATA%\\Velk\\bin");
    bin.env().set("VELK_FAKE_REG_MACHINE_PATH", std::nullopt);
    // The run of blanks inside `Program   Files` comes back as a single blank.
    EXPECT_EQ(read_persistent_path(k_user_environment_key), "C:\\Program Files\\Git\\cmd;%LOCALAPPDATA%\\Velk\\bin");
    // An unset fake machine value reads as an empty string, not as an error.
    EXPECT_EQ(read_persistent_path(k_machine_environment_key), "");
    // When `reg` cannot start, the error names the whole `reg query` command line.
    bin.unstartable("reg");
    EXPECT_THAT(chain_of([] { read_persistent_path(k_user_environment_key); })[0],
                ::testing::StartsWith("failed to start `reg query HKCU\\Environment /v Path`"));
}

TEST(SelfInstall, InstallStatus) {
    FakeBin bin;
    bin.fake("reg");
    TempDir local, program_files;
    // `/proc/self/exe` is the running test binary, so the expected executable and folder are the
    // test's own.
    const auto exe_dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    const std::string user_default = (local / "Velk" / "bin").string();
    const std::string machine_default = (program_files / "Velk").string();
    bin.env().set("LOCALAPPDATA", local.path().string());
    bin.env().set("ProgramFiles", program_files.path().string());
    // The user PATH holds the default folder with a backslash appended and still counts. The
    // machine PATH holds only a subfolder of its default, which does not count.
    bin.env().set("VELK_FAKE_REG_USER_PATH", "C:\\x;" + user_default + "\\");
    bin.env().set("VELK_FAKE_REG_MACHINE_PATH", machine_default + "/bin");

    InstallStatus status = install_status();
    EXPECT_EQ(status.executable, std::filesystem::read_symlink("/proc/self/exe"));
    EXPECT_EQ(status.executable_dir, exe_dir);
    EXPECT_EQ(status.user_default_dir, user_default);
    EXPECT_EQ(status.machine_default_dir, machine_default);
    EXPECT_EQ(status.process_path, std::vector<std::string>{bin.path().string()});
    EXPECT_FALSE(status.dir_on_process_path);
    EXPECT_TRUE(status.user_path_has_default);
    EXPECT_FALSE(status.machine_path_has_default);

    // Blanks around `exe_dir` and the trailing separator do not stop the process PATH from
    // matching.
    bin.env().set("PATH", bin.path().string() + ": " + exe_dir.string() + " :");
    bin.env().set("VELK_FAKE_REG_USER_PATH", std::nullopt);
    bin.env().set("VELK_FAKE_REG_MACHINE_PATH", machine_default);
    status = install_status();
    EXPECT_TRUE(status.dir_on_process_path);
    EXPECT_FALSE(status.user_path_has_default);
    EXPECT_TRUE(status.machine_path_has_default);

    // With `ProgramFiles` unset, that variable is reported. Once `LOCALAPPDATA` is unset as well,
    // only that one is reported, so it is checked first.
    bin.env().set("ProgramFiles", std::nullopt);
    EXPECT_THAT(chain_of([] { install_status(); }), ElementsAre("ProgramFiles environment variable is missing"));
    bin.env().set("LOCALAPPDATA", std::nullopt);
    EXPECT_THAT(chain_of([] { install_status(); }), ElementsAre("LOCALAPPDATA environment variable is missing"));
}

TEST(SelfInstall, AddToUserPathQuotesTheFolderAsData) {
    FakeBin bin;
    TempDir record, program_files;
    bin.system("cat");
    bin.env().set("ProgramFiles", program_files.path().string());
    bin.env().set("SystemRoot", std::nullopt);
    bin.env().set("RECORD", (record / "script").string());
    // The folder name carries quotes and a PowerShell command, so the script must treat the whole
    // name as data.
    const std::filesystem::path dir = "C:\\Users\\O'Brien\\'; Remove-Item C:\\ -Recurse; '\\Velk\\bin";

    // No `pwsh` is reachable and `SystemRoot` is unset, so the call fails before running anything.
    EXPECT_THAT(chain_of([&] { add_to_user_path(dir); }), ElementsAre("PowerShell is required to update PATH"));

    // The fake `pwsh` exits with 3 unless called as `-NoProfile -Command <script>`, and it writes
    // the script to the `RECORD` file.
    bin.script("pwsh", "[ \"$1 $2\" = '-NoProfile -Command' ] || exit 3\nprintf '%s' \"$3\" > \"$RECORD\"\n");
    add_to_user_path(dir);
    const std::string script = test::read_text(record / "script");
    EXPECT_EQ(script, add_to_user_path_script(dir));
    EXPECT_TRUE(script.starts_with(
        "\n$dir = 'C:\\Users\\O''Brien\\''; Remove-Item C:\\ -Recurse; ''\\Velk\\bin'\n"
        "$current = [Environment]::GetEnvironmentVariable('Path', 'User')\n"))
        << script;
    // These fragments pin the membership test on `$dir` and the change broadcast that the script
    // performs through its helper type.
    for (const char* part : {"-notcontains $dir", "# Broadcast change", "-Name 'Win32Environment'",
                             "-Namespace 'Velk.Internal' -PassThru", "[IntPtr]0xffff, 0x1A", "'Environment', 2, 5000"}) {
        EXPECT_NE(script.find(part), std::string::npos) << part;
    }

    bin.script("pwsh", "echo 'denied' >&2\nexit 1\n");
    const auto chain = chain_of([&] { add_to_user_path(dir); });
    ASSERT_EQ(chain.size(), 1u);
    // A failing `pwsh` yields a single-link error that ends with the exit code and the program's
    // error output.
    EXPECT_THAT(chain[0], ::testing::EndsWith("failed with exit code 1: denied"));
}

}  // namespace
}  // namespace velk::self_install
