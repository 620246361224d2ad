// The environment capture and the PowerShell adapter against fake tools.
#include <gtest/gtest.h>

#include "base/error.hpp"
#include "integrations/powershell.hpp"
#include "support/error_chain.hpp"
#include "support/test_env.hpp"
#include "support/test_support.hpp"
#include "utils/checksum.hpp"

namespace velk::powershell {
namespace {

namespace stdfs = std::filesystem;
using test::FakeBin;
using test::ScopedEnv;
using test::TempDir;

// A fake-tool PATH, a temporary profile folder and no Windows folders, so
// that only what a test adds can be found.
struct Machine {
    // Fake executables on PATH. Its env() sets variables that the code under test sees, as the
    // ProgramFiles and SystemRoot settings in ResolvePowershell show.
    FakeBin bin;
    TempDir home;
    TempDir log_dir;
    // The file passed to the fakes through VELK_FAKE_LOG, where each call is recorded as a line of
    // program and arguments.
    stdfs::path log = log_dir / "calls.log";
    // HOME and USERPROFILE both point at the temporary home, so profile and settings lookups stay
    // inside it. ProgramFiles and SystemRoot are unset so that no installed PowerShell file can be
    // found, and VELK_FAKE_PS_PROFILE is unset so that a test must opt into a profile.
    Machine() {
        for (const char* name : {"HOME", "USERPROFILE"}) bin.env().set(name, home.path().string());
        for (const char* name : {"ProgramFiles", "SystemRoot"}) bin.env().set(name, std::nullopt);
        bin.env().set("VELK_FAKE_LOG", log.string());
        bin.env().set("VELK_FAKE_PS_PROFILE", std::nullopt);
    }
    // Empty when the log has not been written.
    std::string calls() const { return stdfs::exists(log) ? test::read_text(log) : std::string(); }
};

// The order is pwsh on PATH, then powershell on PATH, then ProgramFiles/PowerShell/7/pwsh.exe,
// then the Windows PowerShell under SystemRoot; each step adds a better candidate and checks that
// it takes over. An installed file need only exist, even empty, and is returned as a full path,
// while a PATH hit is returned as its bare name.
TEST(ResolvePowershell, PrefersPwshThenPowershellOnPathThenInstalledFiles) {
    Machine m;
    TempDir program_files, system_root;
    EXPECT_EQ(resolve_powershell(), std::nullopt);

    // Candidates under unset variables are skipped; missing files too.
    m.bin.env().set("ProgramFiles", program_files.path().string());
    m.bin.env().set("SystemRoot", system_root.path().string());
    EXPECT_EQ(resolve_powershell(), std::nullopt);

    auto windows_ps = system_root / "System32" / "WindowsPowerShell" / "v1.0" / "powershell.exe";
    stdfs::create_directories(windows_ps.parent_path());
    test::write_text(windows_ps, "");
    EXPECT_EQ(resolve_powershell(), windows_ps.string());

    auto pwsh7 = program_files / "PowerShell" / "7" / "pwsh.exe";
    stdfs::create_directories(pwsh7.parent_path());
    test::write_text(pwsh7, "");
    EXPECT_EQ(resolve_powershell(), pwsh7.string());

    m.bin.script("powershell", "exit 0\n");
    EXPECT_EQ(resolve_powershell(), "powershell");
    m.bin.script("pwsh", "exit 0\n");
    EXPECT_EQ(resolve_powershell(), "pwsh");
}

TEST(ResolvePowershell, AnEmptyFolderVariableNamesNoFolder) {
    Machine m;
    TempDir cwd;
    // A program planted where an empty %ProgramFiles% would lead: the current folder.
    stdfs::create_directories(cwd / "PowerShell" / "7");
    test::write_text(cwd / "PowerShell" / "7" / "pwsh.exe", "");
    // The current folder is restored before the check, so a failed expectation does not leave it
    // changed for later tests; with the planted pwsh.exe under it, resolving must still find
    // nothing.
    const auto previous = stdfs::current_path();
    stdfs::current_path(cwd.path());
    m.bin.env().set("ProgramFiles", "");
    const auto found = resolve_powershell();
    stdfs::current_path(previous);
    EXPECT_EQ(found, std::nullopt);
}

// PowerShell does not expand single-quoted strings, so the value goes in single quotes with each '
// doubled, while $HOME, backslashes and double quotes are left as they are.
TEST(SetUserEnvVar, RunsPowerShellWithTheQuotedScript) {
    Machine m;
    m.bin.fake("pwsh");
    set_user_env_var("GOPATH", "C:\\Users\\me\\go $HOME \"x\" it's");
    EXPECT_EQ(m.calls(),
              "pwsh -NoProfile -Command [Environment]::SetEnvironmentVariable('GOPATH', "
              "'C:\\Users\\me\\go $HOME \"x\" it''s', 'User')\n");
}

// A PowerShell absent from PATH and from the installed locations is an Error naming the variable.
// A PowerShell that exits non-zero is CommandFailed, carrying its exit code and its stderr without
// the trailing newline.
TEST(SetUserEnvVar, MissingOrFailingPowerShellIsAnError) {
    Machine m;
    try {
        set_user_env_var("A", "b");
        FAIL() << "expected an error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "PowerShell not found; cannot set environment variable 'A'");
    }
    m.bin.script("pwsh", "echo 'access denied' >&2\nexit 5\n");
    try {
        set_user_env_var("A", "b");
        FAIL() << "expected CommandFailed";
    } catch (const CommandFailed& e) {
        EXPECT_EQ(e.code(), 5);
        EXPECT_EQ(e.stderr_text(), "access denied");
    }
}

// Failures carry the command with "<value>" in the value's place, and
// PowerShell's output with the value masked both in its quoted form (as the
// script holds it) and as it is.
TEST(SetUserEnvVar, FailuresNeverCarryTheValue) {
    Machine m;
    const std::string script = "[Environment]::SetEnvironmentVariable('TOKEN', <value>, 'User')";
    // The fake prints its third argument, the script as PowerShell receives it, and then a line
    // repeating the raw value twice, so both forms reach stderr.
    m.bin.script("pwsh", R"(printf '%s\n' "$3" "value was: s3cr't, again s3cr't" >&2; exit 1)");
    try {
        set_user_env_var("TOKEN", "s3cr't");
        FAIL() << "expected CommandFailed";
    } catch (const CommandFailed& e) {
        EXPECT_EQ(e.command(), "pwsh -NoProfile -Command " + script);
        EXPECT_EQ(e.code(), 1);
        EXPECT_EQ(e.stderr_text(), script + "\nvalue was: <value>, again <value>");
        EXPECT_EQ(std::string(e.what()).find("s3cr"), std::string::npos) << e.what();
    }

    // One pass, the quoted form first where both start; an empty value masks
    // only its quoted form.
    m.bin.script("pwsh", R"(printf '%s\n' "$3" "'x'x''" >&2; exit 1)");
    // Traced through: for x the quoted form is 'x', which matches at the start and masks to
    // <value>; the bare x that follows masks too, and the last '' is left. For an empty value the
    // bare form is not masked, so only the trailing '', the quoted empty value, becomes <value>.
    for (const auto& [value, last_line] :
         std::vector<std::pair<std::string, std::string>>{{"x", "<value><value>''"}, {"", "'x'x<value>"}}) {
        try {
            set_user_env_var("TOKEN", value);
            FAIL() << "expected CommandFailed";
        } catch (const CommandFailed& e) {
            EXPECT_EQ(e.stderr_text(), script + "\n" + last_line) << value;
        }
    }

    // When pwsh cannot start, the error chain holds two messages: the start failure, naming the
    // masked command, and its cause, which must not hold the value either.
    m.bin.unstartable("pwsh");
    const auto chain = test::chain_of([&] { set_user_env_var("TOKEN", "s3cr't"); });
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0], "failed to start `pwsh -NoProfile -Command " + script + "`");
    EXPECT_EQ(chain[1].find("s3cr"), std::string::npos) << chain[1];
}

// The fake answers $PROFILE with a fixed path. A blank answer gives none, and so does any answer
// that comes with a non-zero exit.
TEST(ProbeProfilePath, TrimmedAnswerOrNone) {
    Machine m;
    EXPECT_EQ(probe_profile_path(), std::nullopt);
    m.bin.fake("pwsh");
    EXPECT_EQ(probe_profile_path(), "C:\\Users\\me\\Documents\\PowerShell\\Microsoft.PowerShell_profile.ps1");
    EXPECT_EQ(m.calls(), "pwsh -NoProfile -Command $PROFILE\n");

    stdfs::remove(m.bin.path() / "pwsh");
    m.bin.script("pwsh", "echo '   '\n");
    EXPECT_EQ(probe_profile_path(), std::nullopt);
    stdfs::remove(m.bin.path() / "pwsh");
    m.bin.script("pwsh", "echo /some/profile.ps1\nexit 1\n");
    EXPECT_EQ(probe_profile_path(), std::nullopt);
}

// probe_profile_path throws when PowerShell cannot start. profile_path_or_warn catches that,
// writes a one-line warning with the failure message to stderr and returns none.
TEST(ProfilePathOrWarn, AnUnstartablePowerShellIsAWarning) {
    Machine m;
    m.bin.unstartable("pwsh");
    EXPECT_THROW(probe_profile_path(), Error);
    testing::internal::CaptureStderr();
    EXPECT_EQ(profile_path_or_warn(), std::nullopt);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with("warning: PowerShell profile path probe failed: failed to start `pwsh -NoProfile "
                                "-Command $PROFILE`: "))
        << err;
    EXPECT_TRUE(err.ends_with("\n"));
}

// The user variables are the process's own, with PATH and POSH_THEME left out and the rest sorted
// by name. PATH is split on ':', its entries are trimmed and empty ones dropped. A %VAR% entry
// keeps its unexpanded text, while its existence flag is decided after expansion, so bin is found
// and none is not. reg runs before pwsh.
TEST(CaptureEnvironment, ReadsVariablesPathProfileAndMachineKey) {
    Machine m;
    m.bin.fake("pwsh").fake("reg");
    TempDir tools;
    stdfs::create_directories(tools / "bin");
    auto profile = m.home / "Documents" / "PowerShell" / "Microsoft.PowerShell_profile.ps1";
    stdfs::create_directories(profile.parent_path());
    test::write_text(profile, "Set-Alias ll ls\n'@\n");
    m.bin.env().set("VELK_FAKE_PS_PROFILE", profile.string());
    m.bin.env().set("VELK_TEST_TOOLS", tools.path().string());
    m.bin.env().set("POSH_THEME", "x");
    m.bin.env().set("PROMPT", "$P$G");
    m.bin.env().set("PATH", m.bin.path().string() + ":  %VELK_TEST_TOOLS%/bin ::%VELK_TEST_TOOLS%/none");

    EnvironmentSnapshot env = capture_environment(true);

    auto find = [&](const std::string& name) -> const EnvironmentVariable* {
        for (const auto& v : env.user_variables) {
            if (v.name == name) return &v;
        }
        return nullptr;
    };
    ASSERT_TRUE(find("PROMPT"));
    EXPECT_EQ(find("PROMPT")->value, "$P$G");
    EXPECT_FALSE(find("POSH_THEME"));
    EXPECT_FALSE(find("PATH"));
    EXPECT_TRUE(std::is_sorted(env.user_variables.begin(), env.user_variables.end(),
                               [](const auto& a, const auto& b) { return a.name < b.name; }));

    ASSERT_EQ(env.path_entries.size(), 3u);
    EXPECT_EQ(env.path_entries[0].value, m.bin.path().string());
    EXPECT_EQ(env.path_entries[1], (PathEntry{"%VELK_TEST_TOOLS%/bin", true, VariableScope::process}));
    EXPECT_EQ(env.path_entries[2], (PathEntry{"%VELK_TEST_TOOLS%/none", false, VariableScope::process}));

    // The fake reg answers with nine machine variables; the first and last pin down the parse of
    // its listing, machine scope included.
    ASSERT_EQ(env.machine_variables.size(), 9u);
    EXPECT_EQ(env.machine_variables.front(),
              (EnvironmentVariable{"ComSpec", "%SystemRoot%\\system32\\cmd.exe", VariableScope::machine}));
    EXPECT_EQ(env.machine_variables.back(), (EnvironmentVariable{"windir", "%SystemRoot%", VariableScope::machine}));

    ASSERT_TRUE(env.powershell_profile);
    EXPECT_EQ(env.powershell_profile->path, profile.string());
    EXPECT_EQ(env.powershell_profile->content, "Set-Alias ll ls\n'@\n");
    EXPECT_EQ(env.powershell_profile->sha256, checksum::sha256_hex("Set-Alias ll ls\n'@\n"));
    EXPECT_FALSE(env.terminal_settings);

    EXPECT_EQ(m.calls(),
              "reg query HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment\n"
              "pwsh -NoProfile -Command $PROFILE\n");
}

// Passing false skips reg entirely, and with no pwsh on PATH there is no profile either.
TEST(CaptureEnvironment, WithoutMachineVariablesNoRegIsRun) {
    Machine m;
    m.bin.fake("reg");
    EnvironmentSnapshot env = capture_environment(false);
    EXPECT_TRUE(env.machine_variables.empty());
    EXPECT_FALSE(env.powershell_profile);
    EXPECT_EQ(m.calls(), "");
}

// A failing reg leaves the machine variables empty instead of failing the capture. A profile path
// that does not exist is still reported, with empty content and the hash of empty text.
TEST(CaptureEnvironment, ProbeFailuresGiveEmptyParts) {
    Machine m;
    // reg failing, and PowerShell naming a profile file that does not exist.
    m.bin.script("reg", "echo 'ERROR: Access is denied.' >&2\nexit 1\n").fake("pwsh");
    m.bin.env().set("VELK_FAKE_PS_PROFILE", (m.home / "missing.ps1").string());
    EnvironmentSnapshot env = capture_environment(true);
    EXPECT_TRUE(env.machine_variables.empty());
    ASSERT_TRUE(env.powershell_profile);
    EXPECT_EQ(env.powershell_profile->path, (m.home / "missing.ps1").string());
    EXPECT_EQ(env.powershell_profile->content, "");
    EXPECT_EQ(env.powershell_profile->sha256, checksum::sha256_hex(""));

    // A reg that cannot start is as silent as one that fails.
    m.bin.unstartable("reg");
    testing::internal::CaptureStderr();
    env = capture_environment(true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(env.machine_variables.empty());
}

// Windows Terminal settings are looked up under the home folder, the stable package first and the
// preview second; with neither file present there is nothing.
TEST(TerminalSettings, StableWinsOverPreviewAndNeitherGivesNone) {
    TempDir home;
    ScopedEnv env{{"HOME", home.path().string()}, {"USERPROFILE", home.path().string()}};
    auto candidates = terminal_settings_candidates(home.path());
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0], home.path() / "AppData" / "Local" / "Packages" /
                                 "Microsoft.WindowsTerminal_8wekyb3d8bbwe" / "LocalState" / "settings.json");
    EXPECT_EQ(candidates[1], home.path() / "AppData" / "Local" / "Packages" /
                                 "Microsoft.WindowsTerminalPreview_8wekyb3d8bbwe" / "LocalState" / "settings.json");

    EXPECT_FALSE(capture_terminal_settings());

    // The file that is found, with its content (empty when it is not text).
    auto expect_captured = [&](const stdfs::path& file, const std::string& content) {
        auto settings = capture_terminal_settings();
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->path, platform::to_utf8(file));
        EXPECT_EQ(settings->content, content);
        EXPECT_EQ(settings->sha256, checksum::sha256_hex(content));
    };
    // The preview file alone is captured. Once the stable file exists it takes over, and because
    // its bytes are not valid UTF-8 it gives empty content with the hash of empty text.
    test::write_text(candidates[1], "{\"preview\": true}");
    expect_captured(candidates[1], "{\"preview\": true}");
    test::write_text(candidates[0], "\xff not utf-8");
    expect_captured(candidates[0], "");
}

}  // namespace
}  // namespace velk::powershell
