// VS Code lookups and capture against a temporary APPDATA and fake tools.
#include <gtest/gtest.h>

#include "integrations/vscode.hpp"
#include "support/test_env.hpp"
#include "support/test_support.hpp"

namespace velk::vscode {
namespace {

namespace stdfs = std::filesystem;
using test::FakeBin;
using test::TempDir;

// Gives each test a fake environment. APPDATA points at an empty temporary folder. LOCALAPPDATA
// and ProgramFiles are unset, so no install folder is found until a test sets them. Fake tools
// write the command lines they were run with to the log file.
struct Machine {
    FakeBin bin;
    TempDir appdata, local, program_files, log_dir;
    stdfs::path log = log_dir / "calls.log";
    Machine() {
        bin.env().set("APPDATA", appdata.path().string());
        bin.env().set("LOCALAPPDATA", std::nullopt);
        bin.env().set("ProgramFiles", std::nullopt);
        bin.env().set("VELK_FAKE_LOG", log.string());
    }
    // Returns an empty string while the log file does not exist yet.
    std::string calls() const { return stdfs::exists(log) ? test::read_text(log) : std::string(); }
};

// Creates any missing parent folders first, so tests can place files deep inside the fake APPDATA
// tree.
void touch(const stdfs::path& file, const std::string& text = "") {
    stdfs::create_directories(file.parent_path());
    test::write_text(file, text);
}

// Lookup order, from weakest to strongest: the system-wide script under ProgramFiles, then
// Insiders under LOCALAPPDATA\Programs, then stable there, and finally `code` on PATH. That last
// one is returned as the bare name, not as a path.
TEST(ResolveVscodeCli, CodeOnPathThenStableInsidersAndProgramFilesScripts) {
    Machine m;
    // With both folder variables unset there is nowhere to look. With them set but pointing at
    // empty folders there is still nothing.
    EXPECT_EQ(resolve_vscode_cli(), std::nullopt);
    m.bin.env().set("LOCALAPPDATA", m.local.path().string());
    m.bin.env().set("ProgramFiles", m.program_files.path().string());
    EXPECT_EQ(resolve_vscode_cli(), std::nullopt);

    auto system_wide = m.program_files / "Microsoft VS Code" / "bin" / "code.cmd";
    touch(system_wide);
    EXPECT_EQ(resolve_vscode_cli(), system_wide.string());
    auto insiders = m.local / "Programs" / "Microsoft VS Code Insiders" / "bin" / "code-insiders.cmd";
    touch(insiders);
    EXPECT_EQ(resolve_vscode_cli(), insiders.string());
    auto stable = m.local / "Programs" / "Microsoft VS Code" / "bin" / "code.cmd";
    touch(stable);
    EXPECT_EQ(resolve_vscode_cli(), stable.string());
    m.bin.fake("code");
    EXPECT_EQ(resolve_vscode_cli(), "code");
}

// Snippets are kept only for .json files (in any case) and .code-snippets files, sorted by path.
// notes.txt and Makefile are skipped by name, broken.json because read_optional_file refuses its
// \xff byte, and folder.json because it is a directory.
TEST(CaptureVscode, SettingsKeybindingsSnippetsAndExtensions) {
    Machine m;
    m.bin.fake("code");
    auto user = m.appdata / "Code" / "User";
    touch(user / "settings.json", "{\"editor.tabSize\": 4}");
    touch(user / "snippets" / "markdown.json", "{}");
    touch(user / "snippets" / "html.JSON", "{\"a\": 1}");
    touch(user / "snippets" / "all.code-snippets", "{\"b\": 2}");
    touch(user / "snippets" / "notes.txt", "x");
    touch(user / "snippets" / "Makefile", "x");
    touch(user / "snippets" / "broken.json", "\xff");
    stdfs::create_directories(user / "snippets" / "folder.json");

    VsCodeExtensionsSnapshot vs = capture_vscode();

    ASSERT_TRUE(vs.settings);
    EXPECT_EQ(vs.settings->content, "{\"editor.tabSize\": 4}");
    // No keybindings.json was written, so that record stays empty.
    EXPECT_FALSE(vs.keybindings);
    std::vector<std::string> snippet_paths;
    for (const auto& s : vs.snippets) snippet_paths.push_back(s.path);
    EXPECT_EQ(snippet_paths, (std::vector<std::string>{(user / "snippets" / "all.code-snippets").string(),
                                                       (user / "snippets" / "html.JSON").string(),
                                                       (user / "snippets" / "markdown.json").string()}));
    // The five extensions come from the listing that the fake `code` prints.
    ASSERT_EQ(vs.extensions.size(), 5u);
    EXPECT_EQ(vs.extensions[0], (VsCodeExtension{"dbaeumer.vscode-eslint", "3.0.10"}));
    EXPECT_EQ(vs.extensions[4], (VsCodeExtension{"rust-lang.rust-analyzer", "0.3.2146"}));
    // The log shows the listing was run exactly once, with both flags.
    EXPECT_EQ(m.calls(), "code --list-extensions --show-versions\n");
}

// With APPDATA unset and no `code` faked, capture finds nothing and writes nothing to stderr.
TEST(CaptureVscode, NothingInstalledGivesAnEmptyDocumentSilently) {
    Machine m;
    m.bin.env().set("APPDATA", std::nullopt);
    testing::internal::CaptureStderr();
    VsCodeExtensionsSnapshot vs = capture_vscode();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(vs, VsCodeExtensionsSnapshot{});

    // APPDATA set but without a Code\User folder.
    m.bin.env().set("APPDATA", m.appdata.path().string());
    EXPECT_EQ(capture_vscode(), VsCodeExtensionsSnapshot{});
}

// A listing that runs and exits 1 yields no extensions and no warning. Only a command that cannot
// be started prints a warning, and it names the full command line.
TEST(CaptureVscode, FailingListingIsSilentUnstartableOneWarns) {
    Machine m;
    m.bin.script("code", "echo 'error' >&2\nexit 1\n");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(capture_vscode().extensions.empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    m.bin.unstartable("code");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(capture_vscode().extensions.empty());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with("warning: VS Code extension probe failed: failed to start `code --list-extensions "
                                "--show-versions`: "))
        << err;
}

}  // namespace
}  // namespace velk::vscode
