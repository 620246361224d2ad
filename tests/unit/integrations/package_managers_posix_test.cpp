// Managers and listers driven through the fake tools of tests/fakes: what
// they run, what they read, and how the twelve results are merged.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/error.hpp"
#include "base/platform.hpp"
#include "base/process.hpp"
#include "integrations/package_managers.hpp"
#include "support/test_env.hpp"
#include "support/test_support.hpp"

namespace velk::package_managers {
namespace {

namespace stdfs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using test::error_of;
using test::FakeBin;
using test::ScopedEnv;
using test::TempDir;

// Recorded tool outputs that the fakes answer from. The Fakes constructor points VELK_FAKE_DATA
// here, and a test can point it at a folder of its own instead.
const stdfs::path k_recordings = stdfs::path(VELK_FAKES_DIR) / "recordings";
// One tool name per manager, twelve in all, in the order with_all fakes them. The names are the
// commands run ("choco", "pip3"), not the manager names.
const char* const k_all_tools[] = {"winget", "choco",  "scoop", "npm", "pip3", "cargo",
                                   "pipx",   "pnpm",   "yarn",  "dotnet", "go", "uv"};

// Renders a package as "source:id|name|version|install command", with "-" for no version and "?"
// for no install command. Every expected string in these tests follows this layout, so changing it
// means rewriting them all.
std::string show(const InstalledPackage& p) {
    return fmt::format("{}:{}|{}|{}|{}", to_string(p.source), p.id, p.name, p.version.value_or("-"),
                       p.install_command.value_or("?"));
}

std::vector<std::string> show(const std::vector<InstalledPackage>& packages) {
    std::vector<std::string> out;
    for (const auto& p : packages) out.push_back(show(p));
    return out;
}

// Returns nothing when the file does not exist, so a run in which no fake was started logs no
// calls. Only text ended by '\n' becomes a line, and a '\r' stays part of its line. For example,
// "a\nb" gives {"a"}.
std::vector<std::string> lines_of(const stdfs::path& file) {
    std::vector<std::string> out;
    if (!stdfs::exists(file)) return out;
    std::string text = test::read_text(file), line;
    for (char c : text) {
        if (c == '\n') {
            out.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return out;
}

// The fake tools with their log, the recordings and a folder of Go binaries.
class Fakes {
public:
    // Each fake writes the command it was run as to the log, and answers from VELK_FAKE_DATA.
    // GOBIN gets an empty folder of its own, so the go lister sees only what a test writes there.
    Fakes() {
        bin.system("cat");
        bin.env().set("VELK_FAKE_LOG", platform::to_utf8(log.path() / "log"));
        bin.env().set("VELK_FAKE_DATA", platform::to_utf8(k_recordings));
        bin.env().set("GOBIN", platform::to_utf8(gobin.path()));
        // Unsetting these keeps the scoop, choco and go lookups from finding the install folders
        // of the machine the tests run on. The program fallback tests show those lookups read
        // USERPROFILE, SCOOP, ChocolateyInstall and ProgramData.
        for (const char* name : {"USERPROFILE", "SCOOP", "ChocolateyInstall", "ProgramData", "PATHEXT"}) {
            bin.env().set(name, std::nullopt);
        }
    }
    // Puts the named fakes on the PATH of bin and returns *this, so it can be chained after
    // construction.
    Fakes& with(std::initializer_list<const char*> tools) {
        for (const char* tool : tools) bin.fake(tool);
        return *this;
    }
    Fakes& with_all() {
        for (const char* tool : k_all_tools) bin.fake(tool);
        return *this;
    }
    // One entry per command the fakes ran, in the order they ran, each as the tool name and its
    // arguments, e.g. "scoop export".
    std::vector<std::string> calls() const { return lines_of(log.path() / "log"); }

    FakeBin bin;
    // log and gobin are declared after bin, but the constructor body only runs once all three
    // exist, so reading log.path() there is fine.
    TempDir log, gobin;
};

// Redirects stderr while f runs and returns everything written to it. This lets the probe tests
// compare the warning text exactly, or require it to be empty.
std::string captured(const std::function<void()>& f) {
    ::testing::internal::CaptureStderr();
    f();
    return ::testing::internal::GetCapturedStderr();
}

// Winget and go are left out here because they need a temporary export file and a populated bin
// folder; their own tests cover them. The other ten listers are called one at a time, so the call
// log can be checked against that same order.
TEST(Listers, EachRunsItsManagerAndReadsTheRecordedOutput) {
    Fakes fakes;
    fakes.with_all();
    EXPECT_THAT(show(list_packages(PackageManagerKind::chocolatey)),
                ElementsAre("chocolatey:7zip|7zip|23.1.0|choco install 7zip -y",
                            "chocolatey:7zip.install|7zip.install|23.1.0|choco install 7zip.install -y",
                            "chocolatey:chocolatey|chocolatey|2.2.2|choco install chocolatey -y",
                            "chocolatey:chocolatey-compatibility.extension|chocolatey-compatibility.extension|1.0.0|"
                            "choco install chocolatey-compatibility.extension -y",
                            "chocolatey:git|git|2.43.0|choco install git -y",
                            "chocolatey:git.install|git.install|2.43.0|choco install git.install -y",
                            "chocolatey:nodejs-lts|nodejs-lts|20.11.0|choco install nodejs-lts -y"));
    EXPECT_THAT(show(list_packages(PackageManagerKind::scoop)),
                ElementsAre("scoop:7zip|7zip|23.01|scoop install 7zip",
                            "scoop:git|git|2.43.0.windows.1|scoop install git",
                            "scoop:vscode|vscode|1.85.2|scoop install extras/vscode"));
    EXPECT_THAT(show(list_packages(PackageManagerKind::npm)),
                ElementsAre("npm:@angular/cli|@angular/cli|17.1.0|npm install -g @angular/cli",
                            "npm:corepack|corepack|0.23.0|npm install -g corepack",
                            "npm:npm|npm|10.2.4|npm install -g npm",
                            "npm:typescript|typescript|5.3.3|npm install -g typescript"));
    EXPECT_THAT(show(list_packages(PackageManagerKind::pip)),
                ElementsAre("pip:black|black|23.12.1|pip install black", "pip:pip|pip|23.3.1|pip install pip",
                            "pip:requests|requests|2.31.0|pip install requests",
                            "pip:setuptools|setuptools|69.0.3|pip install setuptools"));
    EXPECT_THAT(show(list_packages(PackageManagerKind::cargo)),
                ElementsAre("cargo:cargo-edit|cargo-edit|0.12.2|cargo install cargo-edit",
                            "cargo:ripgrep|ripgrep|14.1.0|cargo install ripgrep",
                            "cargo:velk-tool|velk-tool|0.1.0|?"));
    EXPECT_THAT(show(list_packages(PackageManagerKind::pipx)),
                ElementsAre("pipx:black|black|23.12.1|pipx install black", "pipx:ruff|ruff|0.1.13|pipx install ruff"));
    EXPECT_THAT(show(list_packages(PackageManagerKind::pnpm)),
                ElementsAre("pnpm:@biomejs/biome|@biomejs/biome|1.5.2|pnpm add -g @biomejs/biome",
                            "pnpm:typescript|typescript|5.3.3|pnpm add -g typescript"));
    EXPECT_THAT(show(list_packages(PackageManagerKind::yarn)),
                ElementsAre("yarn:@vue/cli|@vue/cli|5.0.8|yarn global add @vue/cli",
                            "yarn:create-react-app|create-react-app|5.0.1|yarn global add create-react-app"));
    EXPECT_THAT(show(list_packages(PackageManagerKind::dotnet)),
                ElementsAre("dotnet:dotnet-ef|dotnet-ef|8.0.0|dotnet tool install --global dotnet-ef --version 8.0.0",
                            "dotnet:powershell|powershell|7.4.0|dotnet tool install --global powershell --version 7.4.0"));
    EXPECT_THAT(show(list_packages(PackageManagerKind::uv)), ElementsAre("uv:black|black|24.2.0|uv tool install black",
                                                   "uv:ruff|ruff|0.3.4|uv tool install ruff"));
    // Ten listers, ten log lines: each lister runs exactly one command, and with the exact
    // arguments shown.
    EXPECT_THAT(fakes.calls(),
                ElementsAre("choco list --local-only --limit-output", "scoop export", "npm list -g --depth=0 --json",
                            "pip3 list --format=json", "cargo install --list", "pipx list --json",
                            "pnpm ls -g --depth=0 --json", "yarn global list", "dotnet tool list --global",
                            "uv tool list"));
}

// Only "pip" is on PATH. A log holding just "pip list --format=json" shows that pip3 was looked
// for but not run, and that the same four packages come back.
TEST(Listers, PipFallsBackToPipWhenPip3IsAbsent) {
    Fakes fakes;
    fakes.with({"pip"});
    EXPECT_EQ(list_packages(PackageManagerKind::pip).size(), 4u);
    EXPECT_THAT(fakes.calls(), ElementsAre("pip list --format=json"));
}

// Counts entries whose name starts with the export prefix; each matching entry adds 1 through the
// bool-to-size_t conversion. A count of zero after a run means the lister removed its export file.
size_t winget_files(const stdfs::path& dir) {
    size_t count = 0;
    for (const auto& entry : stdfs::directory_iterator(dir)) {
        count += entry.path().filename().string().starts_with("velk-winget-");
    }
    return count;
}

// A plain function wrapper, so error_of can be given something to call that discards the returned
// list.
void list_winget() { list_packages(PackageManagerKind::winget); }

// TMPDIR is redirected to a folder the test owns, so the export file's name can be checked and its
// removal counted.
TEST(Listers, WingetExportsIntoAFreshTemporaryFileAndDeletesIt) {
    Fakes fakes;
    fakes.with({"winget"});
    TempDir tmp;
    fakes.bin.env().set("TMPDIR", platform::to_utf8(tmp.path()));
    const std::string end = " --accept-package-agreements --accept-source-agreements";
    const std::vector<std::string> recorded{
        "winget:Git.Git|Git.Git|2.43.0|winget install --id Git.Git --exact --source winget" + end,
        "winget:Microsoft.PowerShell|Microsoft.PowerShell|7.4.1.0|winget install --id Microsoft.PowerShell --exact "
        "--source winget" + end,
        "winget:Microsoft.VisualStudioCode|Microsoft.VisualStudioCode|-|winget install --id "
        "Microsoft.VisualStudioCode --exact --source winget" + end,
        "winget:Python.Python.3.12|Python.Python.3.12|3.12.1|winget install --id Python.Python.3.12 --exact "
        "--source winget" + end,
        // A Microsoft Store app installs from the store.
        "winget:9NBLGGH4NNS1|9NBLGGH4NNS1|1.21.3331.0|winget install --id 9NBLGGH4NNS1 --exact --source msstore" +
            end};
    EXPECT_EQ(show(list_packages(PackageManagerKind::winget)), recorded);
    auto calls = fakes.calls();
    ASSERT_EQ(calls.size(), 1u);
    // The path is joined with '/', which matches the POSIX separator the lister is expected to use
    // inside TMPDIR.
    std::string prefix = "winget export -o " + tmp.path().string() + "/velk-winget-";
    ASSERT_EQ(calls[0].substr(0, prefix.size()), prefix);
    std::string rest = calls[0].substr(prefix.size());
    // 36 is the length of a UUID in text form: 32 hex digits plus 4 hyphens. After the prefix, the
    // rest must be exactly that UUID, then ".json" and the flags.
    EXPECT_EQ(rest.size(), 36 + std::string(".json --include-versions --accept-source-agreements").size()) << rest;
    // The text form is 8 hex, '-', 4 hex, '-', 4 hex…, so the first 14 characters are
    // "xxxxxxxx-xxxx-" and index 14 holds the version digit.
    EXPECT_EQ(rest.substr(14, 1), "4");  // a version-4 UUID
    EXPECT_EQ(winget_files(tmp.path()), 0u);

    // A complete export counts whatever the exit code; the file goes.
    fakes.bin.env().set("VELK_FAKE_EXIT", "1");
    EXPECT_EQ(show(list_packages(PackageManagerKind::winget)), recorded);
    EXPECT_EQ(winget_files(tmp.path()), 0u);

    // Malformed JSON is an error, and the file still goes.
    TempDir data;
    // A truncated JSON document, written under the name the fake copies out as its export.
    test::write_text(data / "winget-export.json", "{\"Sources\": [");
    fakes.bin.env().set("VELK_FAKE_DATA", platform::to_utf8(data.path()));
    // With exit 1 still in force, the error names the exit code. Only with exit 0 does it report
    // the unreadable list. So a nonzero exit is what gets blamed when the export cannot be parsed.
    EXPECT_EQ(error_of(list_winget), "winget exited with code 1");
    fakes.bin.env().set("VELK_FAKE_EXIT", "0");
    EXPECT_EQ(error_of(list_winget), "winget gave no package list that can be read");
    EXPECT_EQ(winget_files(tmp.path()), 0u);

    // No file at all.
    fakes.bin.script("winget", "exit 0\n");
    EXPECT_EQ(error_of(list_winget), "winget gave no package list that can be read");
    fakes.bin.script("winget", "exit 3\n");
    EXPECT_EQ(error_of(list_winget), "winget exited with code 3");
}

// The managers' real answers, recorded, each with the exit code it came
// with: what the merged list holds and the warning it leaves.
TEST(ProbeAllPackages, RecordedOutputsOfRealTools) {
    // One recorded answer per case. recording is copied into a fresh data folder under the read_as
    // name, because that is the file name the fake for that tool reads.
    struct Case {
        const char* tool;
        const char* recording;  // in recordings/
        const char* read_as;    // the name the fake answers from
        const char* exit_code;
        std::vector<std::string> packages;
        std::string warning;
    };
    // An empty expected warning: probe_all_packages must then write nothing at all to stderr.
    const std::string no_warning;
    const Case cases[] = {
        {"npm", "npm-list.json", "npm-list.json", "0",
         {"npm:@angular/cli|@angular/cli|17.1.0|npm install -g @angular/cli",
          "npm:corepack|corepack|0.23.0|npm install -g corepack", "npm:npm|npm|10.2.4|npm install -g npm",
          "npm:typescript|typescript|5.3.3|npm install -g typescript"},
         no_warning},
        // npm 6: a missing peer and a dangling link are listed as problems
        // beside the installed packages, and npm exits 1. A linked folder
        // shows only its version there.
        {"npm", "npm-list-npm6-problems.json", "npm-list.json", "1",
         {"npm:eslint-config-prettier|eslint-config-prettier|9.1.0|npm install -g eslint-config-prettier",
          "npm:hello-cli|hello-cli|0.1.0|npm install -g hello-cli",
          "npm:typescript|typescript|5.3.3|npm install -g typescript"},
         no_warning},
        // npm 11: a linked folder resolves to "file:", a dangling link has no version.
        {"npm", "npm-list-links.json", "npm-list.json", "0",
         {"npm:@sindresorhus/is|@sindresorhus/is|4.6.0|npm install -g @sindresorhus/is",
          "npm:hello-cli|hello-cli|0.1.0|?", "npm:is-number|is-number|7.0.0|npm install -g is-number"},
         no_warning},
        {"npm", "npm-list-error.json", "npm-list.json", "254", {},
         "warning: package manager probe failed: npm exited with code 254\n"},
        {"pnpm", "pnpm-ls-links.json", "pnpm-ls.json", "0",
         {"pnpm:gone-cli|gone-cli|link:../../../gone-cli|?", "pnpm:hello-cli|hello-cli|link:hello-cli|?",
          "pnpm:is-number|is-number|7.0.0|pnpm add -g is-number"},
         no_warning},
        // One venv whose Python is gone: pipx exits 1 and lists the others.
        {"pipx", "pipx-list-broken.json", "pipx-list.json", "1",
         {"pipx:black-lite|black-lite|23.12.1|pipx install black-lite"}, no_warning},
        {"pip3", "pip-list-editable.json", "pip-list.json", "0",
         {"pip:mytool|mytool|0.2.0|?", "pip:pip|pip|23.2.1|pip install pip",
          "pip:setuptools|setuptools|65.5.0|pip install setuptools"},
         no_warning},
        {"pip3", "pip-list.json", "pip-list.json", "2",
         {"pip:black|black|23.12.1|pip install black", "pip:pip|pip|23.3.1|pip install pip",
          "pip:requests|requests|2.31.0|pip install requests",
          "pip:setuptools|setuptools|69.0.3|pip install setuptools"},
         no_warning},
        {"cargo", "cargo-install-list-sources.txt", "cargo-install-list.txt", "0",
         {"cargo:branchcrate|branchcrate|0.9.0|cargo install --git file:///tmp/rec/cargo/branchcrate --branch "
          "feature/\xC3\xA4%x branchcrate",
          "cargo:gitcrate|gitcrate|0.1.0|cargo install --git file:///tmp/rec/cargo/gitcrate --branch dev gitcrate",
          "cargo:headcrate|headcrate|2.0.0-beta.1|cargo install --git file:///tmp/rec/cargo/headcrate headcrate",
          "cargo:hello-cli|hello-cli|0.4.1|?",
          "cargo:revcrate|revcrate|0.3.0|cargo install --git file:///tmp/rec/cargo/revcrate --rev 55b4e4ebe65d "
          "revcrate",
          "cargo:tagcrate|tagcrate|1.2.0|cargo install --git file:///tmp/rec/cargo/tagcrate --tag v1.2.0 tagcrate"},
         no_warning},
        // Text lines come with no sign of being complete.
        {"cargo", "cargo-install-list.txt", "cargo-install-list.txt", "101", {},
         "warning: package manager probe failed: cargo exited with code 101\n"},
        {"choco", "choco-list.txt", "choco-list.txt", "1", {},
         "warning: package manager probe failed: choco exited with code 1\n"},
        {"scoop", "scoop-export-failed.json", "scoop-export.json", "0",
         {"scoop:7zip|7zip|23.01|scoop install 7zip", "scoop:git|git|2.43.0.windows.1|scoop install git",
          "scoop:vscode|vscode|1.85.2|scoop install extras/vscode"},
         no_warning},
        {"scoop", "scoop-export-old.txt", "scoop-export.json", "0", {},
         "warning: package manager probe failed: scoop gave no package list that can be read\n"},
        {"dotnet", "dotnet-tool-list-de.txt", "dotnet-tool-list.txt", "0",
         {"dotnet:dotnet-ef|dotnet-ef|8.0.0|dotnet tool install --global dotnet-ef --version 8.0.0",
          "dotnet:powershell|powershell|7.4.0|dotnet tool install --global powershell --version 7.4.0"},
         no_warning},
    };
    // Each case builds new Fakes holding only its one tool, so probe_all_packages runs just that
    // manager. The cases show that a JSON list counts whatever the exit code, e.g. pip with exit
    // 2, while text output with a nonzero exit is dropped with a warning, as for cargo 101 and
    // choco 1.
    for (const auto& c : cases) {
        Fakes fakes;
        fakes.with({c.tool});
        TempDir data;
        // The fresh data folder holds only this one file, so the fake can answer from nothing
        // else.
        stdfs::copy_file(k_recordings / c.recording, data / c.read_as);
        fakes.bin.env().set("VELK_FAKE_DATA", platform::to_utf8(data.path()));
        fakes.bin.env().set("VELK_FAKE_EXIT", c.exit_code);
        std::vector<InstalledPackage> all;
        std::string err = captured([&] { all = probe_all_packages(); });
        // The recording name and exit code are streamed with each failure, since every case runs
        // inside this one test.
        EXPECT_EQ(show(all), c.packages) << c.recording << " exit " << c.exit_code;
        EXPECT_EQ(err, c.warning) << c.recording << " exit " << c.exit_code;
    }
}

// No fakes at all. Casting 0 through 11 assumes the twelve managers occupy the first twelve enum
// values. Each gives an empty list, and the empty log shows that nothing was started for any of
// them.
TEST(Listers, AbsentManagersRunNothing) {
    Fakes fakes;
    for (int k = 0; k < 12; ++k) EXPECT_THAT(list_packages(static_cast<PackageManagerKind>(k)), IsEmpty());
    EXPECT_THAT(fakes.calls(), IsEmpty());
}

// Neither tool is on PATH. Each is reached through a link to its fake placed inside the folder its
// variable names. The counts 3 and 7 match the scoop and chocolatey recordings listed in the first
// test.
TEST(Listers, ScoopAndChocoFoundInTheirInstallFolders) {
    Fakes fakes;
    TempDir scoop, choco;
    stdfs::create_directories(scoop.path() / "shims");
    stdfs::create_symlink(stdfs::path(VELK_FAKES_DIR) / "scoop", scoop.path() / "shims" / "scoop.ps1");
    stdfs::create_directories(choco.path() / "bin");
    stdfs::create_symlink(stdfs::path(VELK_FAKES_DIR) / "choco", choco.path() / "bin" / "choco.exe");
    fakes.bin.env().set("SCOOP", platform::to_utf8(scoop.path()));
    fakes.bin.env().set("ChocolateyInstall", platform::to_utf8(choco.path()));
    EXPECT_EQ(list_packages(PackageManagerKind::scoop).size(), 3u);
    EXPECT_EQ(list_packages(PackageManagerKind::chocolatey).size(), 7u);
}

// The expected list is built by walking the folder in the same directory_iterator order the lister
// uses, because that order is unspecified. Comparing stems means "staticcheck.EXE" counts as well,
// so the extension check ignores case.
TEST(Listers, GoDescribesEveryExeInTheBinFolderInListingOrder) {
    Fakes fakes;
    fakes.with({"go"});
    for (const char* name : {"gopls.exe", "staticcheck.EXE", "hello.exe", "devtool.exe", "notgo.exe", "README.md"}) {
        test::write_text(fakes.gobin / name, "binary");
    }
    stdfs::create_directories(fakes.gobin / "folder.exe");

    std::vector<std::string> expected;
    for (const auto& entry : stdfs::directory_iterator(fakes.gobin.path())) {
        std::string stem = entry.path().stem().string();
        if (stem == "gopls") expected.push_back("go:golang.org/x/tools/gopls|gopls|v0.14.2|go install golang.org/x/tools/gopls@v0.14.2");
        if (stem == "staticcheck")
            expected.push_back("go:honnef.co/go/tools/cmd/staticcheck|staticcheck|v0.4.6|go install "
                               "honnef.co/go/tools/cmd/staticcheck@v0.4.6");
        // Built from a single file, and from a module's own checkout: no
        // module version to install.
        if (stem == "hello") expected.push_back("go:command-line-arguments|command-line-arguments|latest|?");
        if (stem == "devtool") expected.push_back("go:example.com/devtool|devtool|(devel)|?");
    }
    EXPECT_EQ(show(list_packages(PackageManagerKind::go)), expected);
    // Five files end in .exe, in any case, and each one is run: gopls, staticcheck, hello, devtool
    // and notgo. notgo.exe yields no package. The folder named folder.exe is skipped because it is
    // not a file.
    EXPECT_EQ(fakes.calls().size(), 5u);  // notgo.exe too; README.md and the folder never

    // GOPATH's first entry, then the profile folder, when GOBIN is unset.
    TempDir gopath;
    stdfs::create_directories(gopath.path() / "bin");
    test::write_text(gopath.path() / "bin" / "gopls.exe", "binary");
    // GOBIN set to an empty string is treated like an unset one. With GOPATH "X:/elsewhere", only
    // X/bin is read, which yields the single gopls.
    fakes.bin.env().set("GOBIN", "");
    fakes.bin.env().set("GOPATH", platform::to_utf8(gopath.path()) + ":/elsewhere");
    EXPECT_EQ(list_packages(PackageManagerKind::go).size(), 1u);
    fakes.bin.env().set("GOPATH", std::nullopt);
    fakes.bin.env().set("USERPROFILE", std::nullopt);
    fakes.bin.env().set("HOME", platform::to_utf8(gopath.path()));
    // A missing $HOME/go/bin gives an empty list rather than an error.
    EXPECT_THAT(list_packages(PackageManagerKind::go), IsEmpty());  // $HOME/go/bin does not exist
    stdfs::create_directories(gopath.path() / "go" / "bin");
    test::write_text(gopath.path() / "go" / "bin" / "hello.exe", "binary");
    EXPECT_EQ(list_packages(PackageManagerKind::go).size(), 1u);
}

// Writes a shell script, creating its parent folders, and makes it readable, writable and
// executable by its owner only. That is enough for run_command to start it.
void make_script(const stdfs::path& file, const std::string& body) {
    stdfs::create_directories(file.parent_path());
    test::write_text(file, "#!/bin/sh\n" + body);
    stdfs::permissions(file, stdfs::perms::owner_all);
}

// The fallbacks apply to process::run_command. A fresh FakeBin with only cmd.exe faked keeps scoop
// and choco off PATH, so only the install-folder candidates can find them.
TEST(ProgramFallbacks, EveryRunFindsScoopAndChocoInTheirInstallFolders) {
    register_program_fallbacks();
    FakeBin bin;
    bin.fake("cmd.exe");
    TempDir profile, scoop, choco, program_data;
    bin.env().set("USERPROFILE", profile.path().string());
    bin.env().set("SCOOP", scoop.path().string());
    bin.env().set("ChocolateyInstall", choco.path().string());
    bin.env().set("ProgramData", program_data.path().string());

    // Nothing installed: the name is passed on and cannot be started.
    EXPECT_THROW(process::run_command("scoop", {}), Error);
    EXPECT_THROW(process::run_command("choco", {}), Error);

    make_script(scoop.path() / "shims" / "scoop.ps1", "echo scoop.ps1 \"$@\"\n");
    // A .ps1 shim is started directly, and the arguments are passed through unchanged.
    EXPECT_EQ(process::run_command("scoop", {"export"}).stdout_text, "scoop.ps1 export");
    // The profile's scoop.cmd is chosen over SCOOP's scoop.ps1: profile candidates come first, and
    // .cmd comes before .ps1. A .cmd is started through cmd.exe with the path and each argument
    // quoted, and the fake cmd.exe echoes that command line back.
    make_script(profile.path() / "scoop" / "shims" / "scoop.cmd", "");
    EXPECT_EQ(process::run_command("scoop", {"export"}).stdout_text,
              "cmd.exe /D /E:ON /V:OFF /C \"\"" + profile.path().string() + "/scoop/shims/scoop.cmd\" \"export\"\"");
    // The fallback is for the exact name only.
    EXPECT_THROW(process::run_command("Scoop", {}), Error);

    // With only ProgramData's choco.exe present, that one runs. Once ChocolateyInstall's copy
    // exists it takes over, as the candidate order below puts it first.
    make_script(program_data.path() / "chocolatey" / "bin" / "choco.exe", "echo programdata choco\n");
    EXPECT_EQ(process::run_command("choco", {}).stdout_text, "programdata choco");
    make_script(choco.path() / "bin" / "choco.exe", "echo installed choco\n");
    EXPECT_EQ(process::run_command("choco", {}).stdout_text, "installed choco");

    // Found on PATH, the name itself wins over the install folders.
    bin.script("choco", "echo path choco\n");
    EXPECT_EQ(process::run_command("choco", {}).stdout_text, "path choco");
}

// ScopedEnv applies these settings for the scope of the test. Order is USERPROFILE before SCOOP
// for scoop, ChocolateyInstall before ProgramData for choco, and within each folder .cmd before
// .ps1 and .exe before .bat.
TEST(ProgramFallbacks, CandidatesFollowTheEnvironmentInOrder) {
    ScopedEnv env{{"USERPROFILE", "/home/u"}, {"SCOOP", std::nullopt}, {"ChocolateyInstall", std::nullopt},
                  {"ProgramData", "/pd"}};
    EXPECT_EQ(scoop_candidates(), (std::vector<stdfs::path>{"/home/u/scoop/shims/scoop.cmd",
                                                            "/home/u/scoop/shims/scoop.ps1"}));
    EXPECT_EQ(choco_candidates(), (std::vector<stdfs::path>{"/pd/chocolatey/bin/choco.exe",
                                                            "/pd/chocolatey/bin/choco.bat"}));
    // A variable set to nothing names no folder: the candidates would
    // otherwise be looked up relative to the current folder.
    env.set("SCOOP", "");
    // Still only the two USERPROFILE candidates: the empty SCOOP added none.
    EXPECT_EQ(scoop_candidates().size(), 2u);
    env.set("SCOOP", "/s");
    env.set("ChocolateyInstall", "/ci");
    EXPECT_EQ(scoop_candidates(),
              (std::vector<stdfs::path>{"/home/u/scoop/shims/scoop.cmd", "/home/u/scoop/shims/scoop.ps1",
                                        "/s/shims/scoop.cmd", "/s/shims/scoop.ps1"}));
    EXPECT_EQ(choco_candidates(), (std::vector<stdfs::path>{"/ci/bin/choco.exe", "/ci/bin/choco.bat",
                                                            "/pd/chocolatey/bin/choco.exe",
                                                            "/pd/chocolatey/bin/choco.bat"}));
}

// All recordings are copied so that each faked tool has data to read, but only three tools are
// faked, so only these three lists merge. The choco text uses CRLF line ends.
TEST(ProbeAllPackages, MergesSortsByIdBytewiseAndDropsNeighbouringDuplicates) {
    Fakes fakes;
    TempDir data;
    stdfs::copy(k_recordings, data.path(), stdfs::copy_options::recursive);
    test::write_text(data / "choco-list.txt", "Foo|1\r\nfoo|2\r\nBar|1\r\nbar|2\r\nGoo|1\r\nbaR|3\r\n");
    test::write_text(data / "npm-list.json", R"({"dependencies":{"foo":{"version":"9"},"Bar":{"version":"9"}}})");
    test::write_text(data / "pip-list.json", R"([{"name":"Foo","version":"1"},{"name":"goo","version":"1"},{"name":"foo","version":"2"}])");
    fakes.bin.env().set("VELK_FAKE_DATA", platform::to_utf8(data.path()));
    fakes.with({"choco", "npm", "pip3"});

    std::vector<InstalledPackage> all;
    // Byte values: 'B' is 0x42 and 'b' is 0x62, so "Goo" sorts before "baR". 'R' is 0x52 and 'r'
    // is 0x72, so chocolatey's "baR" lands directly before its "bar", and that pair differs only
    // in case.
    EXPECT_EQ(captured([&] { all = probe_all_packages(); }), "");
    std::vector<std::string> ids;
    for (const auto& p : all) ids.push_back(fmt::format("{}:{}={}", to_string(p.source), p.id, p.version.value_or("-")));
    // Byte order puts upper case first; equal ids keep manager order
    // (chocolatey, npm, pip), then lister order. chocolatey's bar follows its
    // baR and goes; its Foo and foo, and pip's, have other ids between them.
    EXPECT_THAT(ids, ElementsAre("chocolatey:Bar=1", "npm:Bar=9", "chocolatey:Foo=1", "pip:Foo=1",
                                 "chocolatey:Goo=1", "chocolatey:baR=3", "chocolatey:foo=2", "npm:foo=9", "pip:foo=2",
                                 "pip:goo=1"));
}

TEST(ProbeAllPackages, NothingInstalledGivesNothingAndPrintsNothing) {
    Fakes fakes;
    // The result starts with one element, so an empty result shows that probe_all_packages
    // replaces the list rather than adding to it.
    std::vector<InstalledPackage> all{InstalledPackage{}};
    EXPECT_EQ(captured([&] { all = probe_all_packages(); }), "");
    EXPECT_THAT(all, IsEmpty());
}

TEST(ProbeAllPackages, AListerThatCannotStartWarnsAndTheOthersStillCount) {
    Fakes fakes;
    fakes.with({"npm", "cargo"});
    // An executable whose interpreter does not exist: the exec fails, which run_command reports as
    // a start failure with the system's error text.
    test::write_text(fakes.bin.path() / "pip3", "#!/nonexistent/interpreter\n");
    stdfs::permissions(fakes.bin.path() / "pip3", stdfs::perms::owner_all);
    std::vector<InstalledPackage> all;
    std::string err = captured([&] { all = probe_all_packages(); });
    EXPECT_EQ(err,
              "warning: package manager probe failed: failed to start `pip3 list --format=json`: "
              "No such file or directory\n");
    // npm's 4 and cargo's 3 packages still arrive although pip3's lister failed.
    EXPECT_EQ(all.size(), 7u);
}

TEST(ProbeAllPackages, ATaskThatEndsAbnormallyWarnsAsATaskFailure) {
    Fakes fakes;
    fakes.with({"winget", "npm"});
    // No temporary folder for winget's export: not a start failure of winget
    // but an unexpected end of its task.
    fakes.bin.env().set("TMPDIR", "/nonexistent/velk-tmp");
    std::vector<InstalledPackage> all;
    std::string err = captured([&] { all = probe_all_packages(); });
    EXPECT_THAT(err, ::testing::StartsWith("warning: package manager probe task failed: "));
    // Exactly one warning line: winget's failure is reported once, and npm adds none.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_EQ(all.size(), 4u);
    EXPECT_THAT(fakes.calls(), ElementsAre("npm list -g --depth=0 --json"));
}

TEST(ProbeAllPackages, AllTwelveFakesTogether) {
    Fakes fakes;
    fakes.with_all();
    test::write_text(fakes.gobin / "gopls.exe", "binary");
    std::vector<InstalledPackage> all;
    EXPECT_EQ(captured([&] { all = probe_all_packages(); }), "");
    // The terms follow k_all_tools order: winget 5, choco 7, scoop 3, npm 4, pip 4, cargo 3, pipx
    // 2, pnpm 2, yarn 2, dotnet 2, go 1 (the single gopls.exe) and uv 2, for 37 in all. The total
    // shows that no package from one manager is dropped because of another manager's package with
    // the same id.
    EXPECT_EQ(all.size(), 5u + 7 + 3 + 4 + 4 + 3 + 2 + 2 + 2 + 2 + 1 + 2);
    // Compares ids with std::string's operator<, which is the bytewise order the merge is expected
    // to sort by.
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](auto& a, auto& b) { return a.id < b.id; }));
}

TEST(ProbePackageManagers, ReportsEveryManagerInOrderWithItsVersion) {
    Fakes fakes;
    // Faking "pip" rather than "pip3" shows the version probe reports the manager as "pip", with
    // "pip" as its executable.
    fakes.with({"winget", "scoop", "npm", "pip", "go", "uv"});
    // Several lines, kept whole with their CRLF line ends.
    std::string scoop_version = test::read_text(k_recordings / "scoop-version.txt");
    // Only the final CRLF, two bytes, is removed. The CRLFs between the lines stay in the expected
    // version text.
    scoop_version.resize(scoop_version.size() - 2);
    std::vector<PackageManagerInfo> managers;
    EXPECT_EQ(captured([&] { managers = probe_package_managers(); }), "");
    std::vector<std::string> shown;
    for (const auto& m : managers) {
        shown.push_back(fmt::format("{} {} {} [{}]", m.name, m.installed, m.executable.value_or("-"),
                                    m.version.value_or("-")));
    }
    // Managers are reported in a fixed order that differs from k_all_tools: go comes before pip
    // and cargo. Absent managers still appear, as not installed with no executable or version.
    EXPECT_THAT(shown, ElementsAre("winget true winget [v1.6.3482]", "choco false - [-]",
                                   "scoop true scoop [" + scoop_version + "]",
                                   "npm true npm [10.2.4]", "pipx false - [-]", "pnpm false - [-]",
                                   "yarn false - [-]", "dotnet false - [-]",
                                   "go true go [go version go1.21.5 windows/amd64]",
                                   "pip true pip [pip 23.3.1 from C:\\Python312\\Lib\\site-packages\\pip (python 3.12)]",
                                   "cargo false - [-]", "uv true uv [uv 0.4.30 (61ed2a236 2024-11-04)]"));
}

TEST(ProbePackageManagers, ChocoFromItsInstallFolderIsProbedByFullPath) {
    Fakes fakes;
    TempDir program_data;
    auto choco = program_data.path() / "chocolatey" / "bin" / "choco.exe";
    stdfs::create_directories(choco.parent_path());
    stdfs::create_symlink(stdfs::path(VELK_FAKES_DIR) / "choco", choco);
    fakes.bin.env().set("ProgramData", platform::to_utf8(program_data.path()));
    // With choco found only under ProgramData, resolve_choco returns the full path as UTF-8 text,
    // and probe_manager_version keeps that path as the executable.
    EXPECT_EQ(resolve_choco(), platform::to_utf8(choco));
    auto info = probe_manager_version("choco", resolve_choco(), {"--version"});
    EXPECT_EQ(info, (PackageManagerInfo{"choco", true, platform::to_utf8(choco), "2.2.2"}));
    EXPECT_THAT(fakes.calls(), ElementsAre("choco --version"));

    fakes.with({"choco"});
    // Once choco is on PATH, the bare name is preferred over the install folder.
    EXPECT_EQ(resolve_choco(), "choco");
}

TEST(ProbePackageManagers, ManagerFoundButNotStartableIsInstalledWithoutVersion) {
    Fakes fakes;
    test::write_text(fakes.bin.path() / "uv", "#!/nonexistent/interpreter\n");
    stdfs::permissions(fakes.bin.path() / "uv", stdfs::perms::owner_all);
    // Found on PATH but failing to start: the manager is still reported as installed, with no
    // version. No resolved executable at all means it is reported as not installed.
    EXPECT_EQ(probe_manager_version("uv", resolve_on_path("uv"), {"--version"}), (PackageManagerInfo{"uv", true, "uv", std::nullopt}));
    EXPECT_EQ(probe_manager_version("uv", std::nullopt, {"--version"}), (PackageManagerInfo{"uv", false, std::nullopt, std::nullopt}));
}

// manager_name gives the command name for chocolatey ("choco"), not the enum name.
TEST(Managers, NamesAndFilters) {
    EXPECT_EQ(manager_name(PackageManagerKind::chocolatey), "choco");
    EXPECT_EQ(manager_name(PackageManagerKind::dotnet), "dotnet");
    EXPECT_EQ(manager_name(PackageManagerKind::manual), "manual");
    EXPECT_EQ(manager_name(PackageManagerKind::unknown), "unknown");

    struct Case {
        PackageManagerKind kind;
        std::vector<std::string> filters;
        bool matches;
    };
    // Filters are matched ignoring case, against either name of a manager; dotnet also takes
    // "dotnet-tool" and "dotnettool". Any one matching filter is enough. There is no substring
    // match and no trimming: "pnpm", "pip3" and "go " all miss. Manual matches an empty list, and
    // unknown matches even "npm".
    const Case cases[] = {
        {PackageManagerKind::chocolatey, {"Choco"}, true},
        {PackageManagerKind::chocolatey, {"CHOCOLATEY"}, true},
        {PackageManagerKind::dotnet, {"npm", "DotNet-Tool"}, true},
        {PackageManagerKind::dotnet, {"DOTNETTOOL"}, true},
        {PackageManagerKind::npm, {"pnpm"}, false},
        {PackageManagerKind::pip, {"pip3"}, false},
        {PackageManagerKind::winget, {}, false},
        {PackageManagerKind::manual, {}, true},
        {PackageManagerKind::unknown, {"npm"}, true},
        {PackageManagerKind::go, {"go "}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(manager_matches_filter(c.kind, c.filters), c.matches) << to_string(c.kind);
    }
    // For all twelve managers, an empty filter list matches nothing.
    for (int k = 0; k < 12; ++k) EXPECT_FALSE(manager_matches_filter(static_cast<PackageManagerKind>(k), {}));
}

}  // namespace
}  // namespace velk::package_managers
