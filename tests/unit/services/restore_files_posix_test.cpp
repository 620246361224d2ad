// The PATH merge and the settings-file restore: backups first, nothing lost.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "services/redact.hpp"
#include "services/restore_service.hpp"
#include "support/test_env.hpp"
#include "unit/services/restore_test_support.hpp"
#include "utils/checksum.hpp"

namespace velk::restore_service {
namespace {

namespace stdfs = std::filesystem;
using restore_test::RecordingOutput;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Tests for restoring the user PATH and settings files, run against the pwsh and the temporary
// folders that the FileRestore fixture sets up. merge_user_path reads the user's Path through
// pwsh, which keeps user variables as Name=value lines in home/user-env.txt. It then writes a
// backup into vault/logs and only after that writes the merged value back, so a failed backup
// leaves PATH as it was. restore_file_with_backup backs up a differing target before it overwrites
// it, and it leaves current, unreadable or missing targets alone. files_in lists a folder sorted
// by path, and it gives an empty list when the folder does not exist, so "no backup written" can
// be checked before logs exists.
std::vector<stdfs::path> files_in(const stdfs::path& dir) {
    std::vector<stdfs::path> out;
    if (!stdfs::exists(dir)) return out;
    for (const auto& entry : stdfs::directory_iterator(dir)) out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

// Each value becomes a PathEntry with its second field true and user scope, so only the text
// differs between cases.
std::vector<PathEntry> entries(std::initializer_list<const char*> values) {
    std::vector<PathEntry> out;
    for (const char* v : values) out.push_back({v, true, VariableScope::user});
    return out;
}

TEST(PathMerge, KeysAndAppends) {
    // Outer whitespace is trimmed, the text is lower-cased and trailing backslashes are stripped,
    // here two of them. A trailing forward slash stays, as the second case shows.
    EXPECT_EQ(normalize_path_entry("  C:\\Tools\\Bin\\\\  "), "c:\\tools\\bin");
    EXPECT_EQ(normalize_path_entry("C:/Tools/"), "c:/tools/");
    // Pieces are trimmed and blank ones dropped: "a; ;b;;  c ;" has seven pieces and keeps three.
    EXPECT_EQ(split_nonempty("a; ;b;;  c ;", ';'), (std::vector<std::string>{"a", "b", "c"}));

    const PathMerge m = merge_path_entries("C:\\A;;C:\\B\\ ; ",
                                           entries({"c:\\a\\\\", "  C:\\New  ", "   ", "C:\\NEW", "C:\\b"}));
    EXPECT_EQ(m.entries, (std::vector<std::string>{"C:\\A", "C:\\B\\", "C:\\New"}));
    EXPECT_EQ(m.appended, 1u);
}

struct FileRestore : ::testing::Test {
    test::FakeBin bin;
    test::TempDir home;
    test::TempDir vault;
    RecordingOutput output;
    // No sections are listed and prompts are off. The functions below are called directly, and
    // they work with this empty list.
    RestoreOptions options = restore_test::sections_only({});
    // Backups land in vault/logs, a folder the restore creates on demand.
    stdfs::path logs() const { return vault / "logs"; }

    FileRestore() {
        bin.fake("pwsh");
        // These point the pwsh in bin at the variable file this test reads and writes, and at a
        // log of what it ran.
        bin.env().set("VELK_FAKE_PS_STATE", (home / "user-env.txt").string());
        bin.env().set("VELK_FAKE_LOG", (home / "fake.log").string());
    }
    std::string user_env() const { return test::read_text(home / "user-env.txt"); }
};

TEST_F(FileRestore, PathMergeKeepsABackupAndAppendsOnlyWhatIsNew) {
    test::write_text(home / "user-env.txt", "Path=C:\\A;;C:\\B\\ ; \n");
    // All three entries count as attempted and succeeded, the blank one and the one already
    // present included, though only C:\New is appended.
    const auto out = merge_user_path(entries({"c:\\a", "C:\\New", "  "}), options, logs(), output);
    EXPECT_EQ(out.attempted, 3u);
    EXPECT_EQ(out.succeeded, 3u);
    // The whole value is rewritten: the blank pieces and the trailing space of the old value are
    // gone as well.
    EXPECT_EQ(user_env(), "Path=C:\\A;C:\\B\\;C:\\New\n");
    const auto backups = files_in(logs());
    ASSERT_EQ(backups.size(), 1u);
    // The backup name carries an eight-digit date and a six-digit time joined by T.
    EXPECT_THAT(backups[0].filename().string(), MatchesRegex("path-backup-[0-9]{8}T[0-9]{6}\\.txt"));
    // The value as PowerShell printed it, trimmed.
    EXPECT_EQ(test::read_text(backups[0]), "C:\\A;;C:\\B\\ ;");
    // The count in the message is the number appended (1), not the number attempted (3).
    EXPECT_THAT(output.lines, ElementsAre("✓ PATH merged — 1 new entrie(s) appended (backup: " +
                                          backups[0].string() + ")"));

    // Everything present now: no backup, no write.
    output.lines.clear();
    // "C:\new\" has the same key as the appended C:\New, so nothing is written and the backup
    // count stays at one.
    EXPECT_EQ(merge_user_path(entries({"C:\\new\\"}), options, logs(), output).succeeded, 1u);
    EXPECT_EQ(files_in(logs()).size(), 1u);
    EXPECT_THAT(output.lines, ElementsAre("· PATH already contains all 1 entrie(s)"));
}

TEST_F(FileRestore, PathNotSetGetsTheCapturedEntriesAndAnEmptyBackup) {
    // With no Path line the captured entries become the whole value, and the backup still gets
    // written, empty.
    merge_user_path(entries({"C:\\A", "C:\\B"}), options, logs(), output);
    EXPECT_EQ(user_env(), "Path=C:\\A;C:\\B\n");
    ASSERT_EQ(files_in(logs()).size(), 1u);
    EXPECT_EQ(test::read_text(files_in(logs())[0]), "");
}

TEST_F(FileRestore, PathFailuresCountEveryEntry) {
    // A plain file where the logs folder belongs makes the backup fail. Both entries then count as
    // failed, there is a single error, and Path stays unchanged, because the backup comes before
    // the write.
    test::write_text(vault / "logs", "a file where the folder should be");
    test::write_text(home / "user-env.txt", "Path=C:\\A\n");
    auto out = merge_user_path(entries({"C:\\B", "C:\\C"}), options, logs(), output);
    EXPECT_EQ(out.failed, 2u);
    ASSERT_EQ(out.errors.size(), 1u);
    EXPECT_THAT(out.errors[0], HasSubstr("PATH: backup failed, PATH left untouched: "));
    EXPECT_EQ(user_env(), "Path=C:\\A\n");

    // Without pwsh the current value cannot be read, so the merge stops before the backup with its
    // own error.
    stdfs::remove(bin.path() / "pwsh");
    out = merge_user_path(entries({"C:\\B"}), options, logs(), output);
    EXPECT_EQ(out.failed, 1u);
    EXPECT_THAT(out.errors, ElementsAre("PATH: PowerShell not found; cannot read environment variable 'Path'"));
}

// The checksum is taken over the same text that goes in as content, so the snapshot counts as
// unredacted unless a test edits the content afterwards.
ProfileSnapshot captured(std::string content, std::string path = "C:\\Users\\me\\x.json") {
    return {std::move(path), content, checksum::sha256_hex(content)};
}

TEST_F(FileRestore, FileCases) {
    // None of these folders exist yet, so the first restore has to create them.
    const stdfs::path target = home / "deep" / "folder" / "settings.json";
    // Missing: written with its folders, no backup.
    auto out = restore_file_with_backup(target, logs(), "terminal settings", options, captured("{\"a\":1}"), output);
    EXPECT_EQ(out.succeeded, 1u);
    EXPECT_EQ(test::read_text(target), "{\"a\":1}");
    EXPECT_TRUE(files_in(logs()).empty());
    // Current: neither backed up nor written.
    out = restore_file_with_backup(target, logs(), "terminal settings", options, captured("{\"a\":1}"), output);
    EXPECT_EQ(out.succeeded, 1u);
    EXPECT_TRUE(files_in(logs()).empty());
    // Different, twice in one second: two backups, neither overwritten.
    restore_file_with_backup(target, logs(), "terminal settings", options, captured("{\"a\":2}"), output);
    restore_file_with_backup(target, logs(), "VS Code settings", options, captured("{\"a\":3}"), output);
    EXPECT_EQ(test::read_text(target), "{\"a\":3}");
    const auto backups = files_in(logs());
    ASSERT_EQ(backups.size(), 2u);
    std::vector<std::string> contents = {test::read_text(backups[0]), test::read_text(backups[1])};
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"{\"a\":1}", "{\"a\":2}"}));
    EXPECT_THAT(backups[0].filename().string(), MatchesRegex("settings\\.json\\.[0-9]{8}T[0-9]{6}(-2)?\\.bak"));
    // 1 restored line + 1 current line + 2 lines for each of the two later restores, the first of
    // which is the backup line at index 2.
    EXPECT_EQ(output.lines.size(), 6u);
    EXPECT_EQ(output.lines[0], "✓ terminal settings restored to " + target.string());
    EXPECT_EQ(output.lines[1], "· terminal settings already current");
    EXPECT_THAT(output.lines[2], HasSubstr("· terminal settings backup: " + logs().string()));
}

TEST_F(FileRestore, UnreadableTargetsAndMissingTargets) {
    // Not UTF-8: kept byte for byte, then replaced.
    const stdfs::path binary = home / "profile.ps1";
    // The length 11 is given so that the embedded NUL byte is kept in the string.
    test::write_text(binary, std::string("\xFF\xFE$env:X\0=1", 11));
    auto out = restore_file_with_backup(binary, logs(), "PowerShell profile", options, captured("$env:X = 1"), output);
    EXPECT_EQ(out.succeeded, 1u);
    ASSERT_EQ(files_in(logs()).size(), 1u);
    // The backup holds the old bytes unchanged, NUL included.
    EXPECT_EQ(test::read_text(files_in(logs())[0]), std::string("\xFF\xFE$env:X\0=1", 11));
    EXPECT_EQ(test::read_text(binary), "$env:X = 1");

    // Cannot be read (a folder stands there): left alone, counted failed.
    stdfs::create_directories(home / "taken");
    // A folder at the target cannot be read as a file. The error joins the label and the system's
    // message.
    out = restore_file_with_backup(home / "taken", logs(), "VS Code keybindings", options, captured("[]"), output);
    EXPECT_EQ(out.failed, 1u);
    EXPECT_THAT(out.errors, ElementsAre("VS Code keybindings: Is a directory"));

    output.lines.clear();
    // Without a target nothing is attempted; a single warning line explains the skip.
    out = restore_file_with_backup(std::nullopt, logs(), "terminal settings", options, captured("{}"), output);
    EXPECT_EQ(out.attempted, 0u);
    EXPECT_THAT(output.lines, ElementsAre("! terminal settings skipped — no target location on this machine"));
    // Empty captured content is skipped without a line: output still holds only the warning from
    // the call above.
    out = restore_file_with_backup(home / "x", logs(), "terminal settings", options, captured(""), output);
    EXPECT_EQ(out.attempted, 0u);
    EXPECT_EQ(output.lines.size(), 1u);
}

TEST(TerminalTarget, StableFirstThenAnExistingFolder) {
    test::TempDir home;
    const auto base = home.path() / "AppData" / "Local" / "Packages";
    const auto stable = base / "Microsoft.WindowsTerminal_8wekyb3d8bbwe" / "LocalState";
    const auto preview = base / "Microsoft.WindowsTerminalPreview_8wekyb3d8bbwe" / "LocalState";
    // The order checked: nothing present gives nullopt; a lone folder is used; with both folders
    // the stable one wins; an existing settings.json beats a mere folder; with both files stable
    // wins again.
    EXPECT_EQ(restore_terminal_target(home.path()), std::nullopt);
    stdfs::create_directories(preview);
    EXPECT_EQ(restore_terminal_target(home.path()), preview / "settings.json");
    stdfs::create_directories(stable);
    EXPECT_EQ(restore_terminal_target(home.path()), stable / "settings.json");
    test::write_text(preview / "settings.json", "{}");
    EXPECT_EQ(restore_terminal_target(home.path()), preview / "settings.json");
    test::write_text(stable / "settings.json", "{}");
    EXPECT_EQ(restore_terminal_target(home.path()), stable / "settings.json");
}

TEST(SnippetName, LastPieceOfEitherSeparator) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Users\\other\\AppData\\Roaming\\Code\\User\\snippets\\rust.json", "rust.json"},
        {"/home/other/.config/Code/User/snippets/go.code-snippets", "go.code-snippets"},
        {"mixed/dir\\py.json", "py.json"},
        {"plain.json", "plain.json"},
        {"", "snippet.json"},
        {"C:\\snippets\\", "snippet.json"},
        {"a\\.", "snippet.json"},
        {"a/..", "snippet.json"},
    };
    // The name is the piece after the last slash or backslash. An empty result, "." or ".." falls
    // back to snippet.json.
    for (const auto& [path, name] : cases) EXPECT_EQ(snippet_file_name(path), name) << path;
}

TEST_F(FileRestore, VsCodeSettingsKeybindingsAndSnippets) {
    const stdfs::path user = home / "Roaming" / "Code" / "User";
    // The VS Code user folder is looked up as APPDATA/Code/User, which does not exist yet on the
    // first call.
    bin.env().set("APPDATA", (home / "Roaming").string());
    VsCodeExtensionsSnapshot vscode;
    vscode.settings = captured("{\"editor.fontSize\": 14}");
    vscode.keybindings = captured("");
    vscode.snippets = {captured("{\"fn\": {}}", "C:\\Users\\other\\AppData\\Roaming\\Code\\User\\snippets\\rust.json"),
                       captured("{}", "")};
    // A missing user folder skips the whole section, settings and snippets alike.
    auto out = restore_vscode_settings(vscode, options, logs(), output);
    EXPECT_EQ(out.attempted, 0u);
    EXPECT_THAT(output.lines, ElementsAre("! VS Code settings skipped — no user config dir on this machine"));

    stdfs::create_directories(user);
    output.lines.clear();
    out = restore_vscode_settings(vscode, options, logs(), output);
    // Three attempts: settings and two snippets. The keybindings have empty content, so they are
    // neither counted nor written.
    EXPECT_EQ(out.attempted, 3u);
    EXPECT_EQ(out.succeeded, 3u);
    EXPECT_EQ(test::read_text(user / "settings.json"), "{\"editor.fontSize\": 14}");
    EXPECT_FALSE(stdfs::exists(user / "keybindings.json"));
    EXPECT_EQ(test::read_text(user / "snippets" / "rust.json"), "{\"fn\": {}}");
    // The snippet captured with an empty path lands under the fallback name.
    EXPECT_EQ(test::read_text(user / "snippets" / "snippet.json"), "{}");
    // Index 1 follows the settings line at index 0.
    EXPECT_EQ(output.lines[1], "✓ VS Code snippet rust.json restored to " + (user / "snippets" / "rust.json").string());
}

TEST_F(FileRestore, ProfileWithRedactedLinesIsSkipped) {
    const stdfs::path profile = home / "Documents" / "profile.ps1";
    // This sets the path that the pwsh in bin reports as $PROFILE.
    bin.env().set("VELK_FAKE_PS_PROFILE", profile.string());
    EnvironmentSnapshot env;
    env.powershell_profile = captured("$env:TOKEN = 'abc'\n");
    // The content now holds the redaction marker while the checksum still belongs to the original
    // text. That mismatch is what marks the profile as redacted.
    env.powershell_profile->content = std::string("$env:TOKEN = '") + std::string(redact::REDACTED) + "'\n";
    const PackageSnapshot packages;
    const VsCodeExtensionsSnapshot vscode;
    const GitConfigSnapshot git;
    RestoreOptions ps = restore_test::sections_only({RestoreSection::ps_profile});
    // Only the ps_profile section runs: nothing is attempted and no profile file is created.
    auto report = apply({}, vault.path(), {packages, env, vscode, git}, ps, std::nullopt, output);
    EXPECT_EQ(report.ps_profile.attempted, 0u);
    EXPECT_FALSE(stdfs::exists(profile));
    EXPECT_THAT(output.lines, ElementsAre("! PowerShell profile skipped — it holds redacted lines"));

    // A fresh captured() makes content and checksum agree, so the profile is written.
    env.powershell_profile = captured("Set-Alias g git\n");
    output.lines.clear();
    report = apply({}, vault.path(), {packages, env, vscode, git}, ps, std::nullopt, output);
    EXPECT_EQ(report.ps_profile.succeeded, 1u);
    EXPECT_EQ(test::read_text(profile), "Set-Alias g git\n");
}

}  // namespace
}  // namespace velk::restore_service
