// The readers of every manager's output, one table each, from recorded
// outputs and the quirks the tools are known for.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "integrations/package_managers.hpp"

namespace velk::package_managers {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Shown = std::vector<std::string>;

// "id|name|version|install command", "-" for an absent version.
std::string show(const InstalledPackage& p) {
    // Absent install commands show as "?", so a case can state that a package has no command
    // without a separate check; for example a folder-linked npm package shows as
    // "tool|tool|0.1.0|?".
    return fmt::format("{}|{}|{}|{}", p.id, p.name, p.version.value_or("-"), p.install_command.value_or("?"));
}

// Shows a whole parse result in order, so one EXPECT_EQ compares both the packages and their
// sequence.
Shown show(const std::vector<InstalledPackage>& packages) {
    Shown out;
    for (const auto& p : packages) out.push_back(show(p));
    return out;
}

// Checks each package's source on its own, because show leaves the source out; the id is streamed
// so that a failure names the package.
void expect_source(const std::vector<InstalledPackage>& packages, PackageManagerKind kind) {
    for (const auto& p : packages) EXPECT_EQ(p.source, kind) << p.id;
}

// `expected` is none where the reader must refuse the text as no package list.
struct Case {
    // Label streamed with every failure so that the failing row of a table can be found.
    std::string name;
    std::string text;
    std::optional<Shown> expected;
};

// Runs each case through parse in table order. The ASSERT on whether a list came back returns from
// run_table at the first case that is wrongly refused or wrongly accepted, so later cases of that
// table go unchecked; a mismatch in content only records a failure and moves on.
template <class Parse>
void run_table(Parse parse, PackageManagerKind kind, const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        std::optional<std::vector<InstalledPackage>> packages = parse(c.text);
        ASSERT_EQ(packages.has_value(), c.expected.has_value()) << c.name;
        if (!packages) continue;
        EXPECT_EQ(show(*packages), *c.expected) << c.name;
        expect_source(*packages, kind);
    }
}

// A default-constructed optional, holding no list, used as a case's expectation where the reader
// must refuse the text.
const std::optional<Shown> k_refused;

// Flags that end every expected winget install command.
const std::string k_winget_end = " --accept-package-agreements --accept-source-agreements";

// Builds the expected winget command: the id is pinned with --exact and the package's own source
// is named, so winget_cmd("A", "winget") ends in "--source winget" followed by k_winget_end.
std::string winget_cmd(const std::string& id, const std::string& source) {
    return "winget install --id " + id + " --exact --source " + source + k_winget_end;
}

// The id doubles as the name, and packages come out source by source in text order. A source whose
// Name is missing, not a string or empty falls back to "winget". A bad package or a source without
// a package array is skipped; only a missing or non-array Sources, or text that is not JSON,
// refuses the whole text.
TEST(ParseWinget, ReadsEveryPackageOfEverySourceWithItsSource) {
    run_table(parse_winget_export, PackageManagerKind::winget,
              {
                  {"two sources, one version missing",
                   R"({"Sources":[{"Packages":[{"PackageIdentifier":"Git.Git","Version":"2.43.0"},
                                              {"PackageIdentifier":"Microsoft.VisualStudioCode"}],
                                   "SourceDetails":{"Name":"winget"}},
                                  {"Packages":[{"Version":"1","PackageIdentifier":"9NBLGGH4NNS1"}],
                                   "SourceDetails":{"Name":"msstore","Type":"Microsoft.Rest"}}]})",
                   Shown{"Git.Git|Git.Git|2.43.0|" + winget_cmd("Git.Git", "winget"),
                         "Microsoft.VisualStudioCode|Microsoft.VisualStudioCode|-|" +
                             winget_cmd("Microsoft.VisualStudioCode", "winget"),
                         "9NBLGGH4NNS1|9NBLGGH4NNS1|1|" + winget_cmd("9NBLGGH4NNS1", "msstore")}},
                  {"a source without a usable name is winget",
                   R"({"Sources":[{"Packages":[{"PackageIdentifier":"A"}]},
                                  {"Packages":[{"PackageIdentifier":"B"}],"SourceDetails":{"Name":7}},
                                  {"Packages":[{"PackageIdentifier":"C"}],"SourceDetails":{"Name":""}}]})",
                   Shown{"A|A|-|" + winget_cmd("A", "winget"), "B|B|-|" + winget_cmd("B", "winget"),
                         "C|C|-|" + winget_cmd("C", "winget")}},
                  {"id not a string skips, version not a string is absent",
                   R"({"Sources":[{"Packages":[{"PackageIdentifier":7},{"PackageIdentifier":"A","Version":2}]}]})",
                   Shown{"A|A|-|" + winget_cmd("A", "winget")}},
                  {"a source without a package array gives nothing of its own",
                   R"({"Sources":[{"Packages":{}},{"Packages":[{"PackageIdentifier":"B"}]}]})",
                   Shown{"B|B|-|" + winget_cmd("B", "winget")}},
                  {"no packages at all", R"({"Sources":[]})", Shown{}},
                  {"no Sources array", R"({"Packages":[{"PackageIdentifier":"A"}]})", k_refused},
                  {"Sources not an array", R"({"Sources":{}})", k_refused},
                  {"not JSON", "Installed package is not available from any source", k_refused},
                  {"empty", "", k_refused},
              });
}

// Each line is split at its first bar only, so "a|b|c" gives id a and version "b|c". A trailing \r
// is dropped, as the CRLF case shows with "2.43.0" rather than "2.43.0\r", but other blanks stay
// in the id, the version and the install command. No text is refused: banner lines without a bar
// are skipped.
TEST(ParseChoco, SplitsAtTheFirstBarAndTrimsNothing) {
    run_table(parse_choco_list, PackageManagerKind::chocolatey,
              {
                  {"limit-output lines with CRLF", "git|2.43.0\r\nnodejs-lts|20.11.0\r\n",
                   Shown{"git|git|2.43.0|choco install git -y",
                         "nodejs-lts|nodejs-lts|20.11.0|choco install nodejs-lts -y"}},
                  {"further bars stay in the version", "a|b|c", Shown{"a|a|b|c|choco install a -y"}},
                  {"lines without a bar are skipped", "Chocolatey v2.2.2\n1 packages installed.\nx|1",
                   Shown{"x|x|1|choco install x -y"}},
                  {"blanks are kept", " pkg |1.0 ", Shown{" pkg | pkg |1.0 |choco install  pkg  -y"}},
              });
    // The per-line reader gives none for a line without a bar, which is how the list reader comes
    // to skip such lines.
    EXPECT_EQ(parse_choco_line("no bar"), std::nullopt);
}

// An install names its bucket, as in "extras/vscode", only when Source is one of the listed
// buckets, read from Name or name, and is not main; unlisted buckets and manifest paths fall back
// to the bare name. Apps whose Info holds "Install failed" are dropped, while "Global install"
// alone is kept. Capitalised keys take precedence: a non-text Name skips the app even when name is
// text, and a non-text Version leaves the version absent even when version is text.
TEST(ParseScoop, ReadsNewAndOldKeyNamesAndBuckets) {
    run_table(parse_scoop_export, PackageManagerKind::scoop,
              {
                  {"capitalised keys", R"({"buckets":[],"apps":[{"Name":"7zip","Version":"23.01","Source":"main"}]})",
                   Shown{"7zip|7zip|23.01|scoop install 7zip"}},
                  {"lower-case keys", R"({"apps":[{"name":"git","version":"2.43.0.windows.1"}]})",
                   Shown{"git|git|2.43.0.windows.1|scoop install git"}},
                  {"an app of a listed bucket other than main names its bucket",
                   R"({"buckets":[{"Name":"extras"},{"Name":"main"},{"name":"java"}],
                       "apps":[{"Name":"vscode","Version":"1.85.2","Source":"extras"},
                               {"Name":"7zip","Version":"23.01","Source":"main"},
                               {"name":"temurin17-jdk","version":"17.0.9","source":"java"},
                               {"Name":"old","Version":"1","Source":"removed-bucket"},
                               {"Name":"local","Version":"1","Source":"C:\\manifests\\local.json"}]})",
                   Shown{"vscode|vscode|1.85.2|scoop install extras/vscode", "7zip|7zip|23.01|scoop install 7zip",
                         "temurin17-jdk|temurin17-jdk|17.0.9|scoop install java/temurin17-jdk",
                         "old|old|1|scoop install old", "local|local|1|scoop install local"}},
                  {"a failed install is no installed app",
                   R"({"buckets":[],"apps":[{"Info":"Install failed","Source":null,"Name":"nodejs-lts","Version":null},
                                            {"Info":"Global install, Install failed","Name":"git","Version":null},
                                            {"Info":"Global install","Name":"7zip","Version":"23.01"}]})",
                   Shown{"7zip|7zip|23.01|scoop install 7zip"}},
                  {"Name wins over name; a Name that is not text skips the app",
                   R"({"apps":[{"Name":"A","name":"a"},{"Name":null,"name":"b"},{"Version":"1"}]})",
                   Shown{"A|A|-|scoop install A"}},
                  {"Version that is not text leaves the version absent",
                   R"({"apps":[{"Name":"x","Version":1,"version":"2"}]})", Shown{"x|x|-|scoop install x"}},
                  {"old text export", "7zip (v:23.01) [main]\ngit (v:2.43.0) [main]", k_refused},
                  {"apps not an array", R"({"apps":{"Name":"x"}})", k_refused},
                  {"no apps", R"({"buckets":[]})", k_refused},
              });
}

// Dependencies come out sorted by key, not in text order: "@angular/cli" precedes "typescript"
// though written after it. Only object entries with a string version count, and one resolved from
// a file: path gets no command while a registry URL keeps "npm install -g". A missing dependencies
// key gives an empty list; a dependencies that is not an object, or a top level that is not an
// object, refuses the text.
TEST(ParseNpm, ReadsInstalledDependenciesInKeyOrder) {
    run_table(parse_npm_list, PackageManagerKind::npm,
              {
                  {"global list", R"({"name":"lib","dependencies":{"typescript":{"version":"5.3.3"},
                                     "@angular/cli":{"version":"17.1.0","overridden":false}}})",
                   Shown{"@angular/cli|@angular/cli|17.1.0|npm install -g @angular/cli",
                         "typescript|typescript|5.3.3|npm install -g typescript"}},
                  {"entries without a version are no packages: missing peer, dangling links",
                   R"({"dependencies":{"eslint":{"required":{"version":">=7"},"peerMissing":true},
                                       "gone":{"invalid":true},"gone11":{"overridden":false},
                                       "odd":[],"number":{"version":5},"ok":{"version":"1.0.0"}}})",
                   Shown{"ok|ok|1.0.0|npm install -g ok"}},
                  {"a package linked from a folder has no install command",
                   R"({"dependencies":{"tool":{"version":"0.1.0","resolved":"file:../../src/tool"},
                       "reg":{"version":"1.0.0","resolved":"https://registry.npmjs.org/reg/-/reg-1.0.0.tgz"}}})",
                   Shown{"reg|reg|1.0.0|npm install -g reg", "tool|tool|0.1.0|?"}},
                  {"nothing installed", R"({"name":"lib"})", Shown{}},
                  {"npm 6, nothing installed", "{}", Shown{}},
                  {"dependencies not an object", R"({"dependencies":[]})", k_refused},
                  {"not an object", "[]", k_refused},
                  {"npm error text", "npm ERR! code ELSPROBLEMS", k_refused},
              });
}

// Entries need a string name; a missing or null version is absent. An editable_project_location
// that is a string removes the install command, while a null one leaves "pip install" in place.
TEST(ParsePip, ReadsTheArray) {
    run_table(parse_pip_list, PackageManagerKind::pip,
              {
                  {"list", R"([{"name": "black", "version": "23.12.1"}, {"name": "pip", "version": "23.3.1"}])",
                   Shown{"black|black|23.12.1|pip install black", "pip|pip|23.3.1|pip install pip"}},
                  {"name required, version optional", R"([{"version":"1"},{"name":"x"},{"name":"y","version":null}])",
                   Shown{"x|x|-|pip install x", "y|y|-|pip install y"}},
                  {"an editable install has no install command",
                   R"([{"name":"mytool","version":"0.2.0","editable_project_location":"C:\\src\\mytool"},
                       {"name":"z","version":"1","editable_project_location":null}])",
                   Shown{"mytool|mytool|0.2.0|?", "z|z|1|pip install z"}},
                  {"not an array", R"({"name":"x"})", k_refused},
                  {"not JSON", "ERROR: unknown command", k_refused},
              });
}

// Package lines read "name vVERSION (source):". A line with no blank is skipped, and indented
// lines, whether by spaces or by a tab, are the executables of the package above and are skipped
// too. The version keeps everything after the leading v's, pre-release and build parts included,
// as in 1.0.0-rc.1+b5, but not the source or the trailing colons.
TEST(ParseCargo, ReadsPackageLinesTheirSourcesAndSkipsTheirExecutables) {
    run_table(parse_cargo_install_list, PackageManagerKind::cargo,
              {
                  {"crates.io", "ripgrep v14.1.0:\n    rg\ncargo-edit v0.12.2:\n    cargo-add\n\tcargo-rm\n",
                   Shown{"ripgrep|ripgrep|14.1.0|cargo install ripgrep",
                         "cargo-edit|cargo-edit|0.12.2|cargo install cargo-edit"}},
                  {"a folder source has no install command; the version is the semver alone",
                   "velk-tool v0.1.0 (C:\\src\\velk-tool):\n    velk-tool.exe\nx v1.0.0-rc.1+b5 (/home/me/x):",
                   Shown{"velk-tool|velk-tool|0.1.0|?", "x|x|1.0.0-rc.1+b5|?"}},
                  {"git sources install from git with their ref",
                   "a v0.1.0 (https://github.com/me/a?branch=dev#4a9afb27):\n"
                   "b v1.2.0 (https://github.com/me/b?tag=v1.2.0#895d5aec):\n"
                   "c v0.3.0 (ssh://git@example.com/c.git?rev=55b4e4ebe65d#55b4e4eb):\n"
                   "d v2.0.0 (file:///C:/src/d#DC34C7C9):\n"
                   "e v0.9.0 (https://example.com/e?branch=feature%2F%C3%A4%25x#6a5fdd0a):",
                   Shown{"a|a|0.1.0|cargo install --git https://github.com/me/a --branch dev a",
                         "b|b|1.2.0|cargo install --git https://github.com/me/b --tag v1.2.0 b",
                         "c|c|0.3.0|cargo install --git ssh://git@example.com/c.git --rev 55b4e4ebe65d c",
                         "d|d|2.0.0|cargo install --git file:///C:/src/d d",
                         "e|e|0.9.0|cargo install --git https://example.com/e --branch feature/\xC3\xA4%x e"}},
                  {"other sources have no install command",
                   "r v1.0.0 (registry `https://my.example.com/index`):\n"
                   "s v1.0.0 (https://github.com/me/s?branch=dev#4a9afb2):\n"
                   "t v1.0.0 (https://github.com/me/t?path=x#4a9afb27):\n"
                   "u v1.0.0 (https://github.com/me/u?branch#4a9afb27):\n"
                   "w v1.0.0 (C:\\src\\w#4a9afb2g):\n"
                   "y v1.0.0 ():",
                   Shown{"r|r|1.0.0|?", "s|s|1.0.0|?", "t|t|1.0.0|?", "u|u|1.0.0|?", "w|w|1.0.0|?", "y|y|1.0.0|?"}},
                  {"every leading v and trailing colon goes", "x vv1.0::", Shown{"x|x|1.0|cargo install x"}},
                  {"a line without a blank is skipped", "lonely:\nok v1:", Shown{"ok|ok|1|cargo install ok"}},
              });
}

// Each venv contributes its metadata.main_package: package is required, and package_version is
// kept only when it is a string. Output is sorted by venv key, so black precedes ruff. The reader
// is strict: a repeated key keeps its last value, and the whole text is refused when it is cut
// short, has trailing text or holds any invalid JSON, even inside members the reader otherwise
// ignores.
TEST(ParsePipx, ReadsTheMainPackageOfEachVenvInKeyOrder) {
    // In the repeated-key case the last "b" has empty metadata, so b is skipped, and a's last
    // package_version is the number 2, so its version is absent; in the same way a second "venvs"
    // that is null refuses the text although the first one was valid.
    run_table(parse_pipx_list, PackageManagerKind::pipx,
              {
                  {"venvs", R"({"pipx_spec_version":"0.1","venvs":{
                      "ruff":{"metadata":{"main_package":{"package":"ruff","package_version":"0.1.13"}}},
                      "black":{"metadata":{"main_package":{"package":"black","package_version":"23.12.1"}}}}})",
                   Shown{"black|black|23.12.1|pipx install black", "ruff|ruff|0.1.13|pipx install ruff"}},
                  {"nothing installed", R"({"pipx_spec_version":"0.1","venvs":{}})", Shown{}},
                  {"missing pieces skip the venv", R"({"venvs":{"a":{},"b":{"metadata":{}},
                      "c":{"metadata":{"main_package":{"package_version":"1"}}},
                      "d":{"metadata":{"main_package":{"package":"d"}}}}})",
                   Shown{"d|d|-|pipx install d"}},
                  {"venvs not an object", R"({"venvs":[]})", k_refused},
                  {"no venvs", R"({"pipx_spec_version":"0.1"})", k_refused},
                  {"a repeated key: the last one counts",
                   R"({"venvs":{"b":{"metadata":{"main_package":{"package":"b"}}},
                                "a":{"metadata":{"main_package":{"package":"a","package_version":"1",
                                                                 "package_version":2}}},
                                "b":{"metadata":{}}}})",
                   Shown{"a|a|-|pipx install a"}},
                  {"a later venvs that is not an object wins",
                   R"({"venvs":{"a":{"metadata":{"main_package":{"package":"a"}}}},"venvs":null})", k_refused},
                  {"cut short", R"({"venvs":{"a":{"metadata":{"main_package":{"package":"a"}}}})", k_refused},
                  {"trailing text", R"({"venvs":{"a":{"metadata":{"main_package":{"package":"a"}}}}} x)", k_refused},
                  {"not an object", R"(["venvs"])", k_refused},
                  // Text that a value tree would refuse is refused, even
                  // where the stream only skips over it.
                  {"bad JSON in a skipped member",
                   R"({"x":[1,,2],"venvs":{"a":{"metadata":{"main_package":{"package":"a"}}}}})", k_refused},
                  {"bad number in a skipped member",
                   R"({"x":01,"venvs":{"a":{"metadata":{"main_package":{"package":"a"}}}}})", k_refused},
                  {"bad literal in a venv",
                   R"({"venvs":{"a":{"metadata":{"main_package":{"package":"a","x":tru}}}}})", k_refused},
                  {"bad escape in a skipped string",
                   R"({"venvs":{"a":{"metadata":{"main_package":{"package":"a","x":"\q"}}}}})", k_refused},
                  {"raw control character in a string",
                   "{\"venvs\":{\"a\":{\"metadata\":{\"main_package\":{\"package\":\"a\",\"x\":\"\t\"}}}}}", k_refused},
              });
}

// The top level is an array of roots, or a single object taken as one root. Packages come root by
// root in text order and, within a root, sorted by key, so "old" comes before "tool". A link: or
// file: version, as in the cases, is kept as the version but gives no install command, and an
// entry without a version is skipped. A root without dependencies adds nothing, but one whose
// dependencies is not an object refuses everything, earlier roots included.
TEST(ParsePnpm, ReadsEveryRootArrayOrObject) {
    run_table(parse_pnpm_list, PackageManagerKind::pnpm,
              {
                  {"array of roots", R"([{"path":"g","dependencies":{"typescript":{"version":"5.3.3"}}},
                                        {"dependencies":{"@biomejs/biome":{"version":"1.5.2"}}}])",
                   Shown{"typescript|typescript|5.3.3|pnpm add -g typescript",
                         "@biomejs/biome|@biomejs/biome|1.5.2|pnpm add -g @biomejs/biome"}},
                  {"a single object is one root", R"({"dependencies":{"zx":{"version":"7.2.3"}}})",
                   Shown{"zx|zx|7.2.3|pnpm add -g zx"}},
                  {"linked packages have no install command; entries without a version are none",
                   R"([{"dependencies":{"tool":{"from":"tool","version":"link:../../../src/tool"},
                                        "old":{"version":"file:../old"},"none":{"from":"none"}}}])",
                   Shown{"old|old|file:../old|?", "tool|tool|link:../../../src/tool|?"}},
                  {"roots without dependencies", R"([{"path":"g"}])", Shown{}},
                  {"dependencies not an object", R"([{"path":"g"},{"dependencies":[]}])", k_refused},
                  {"not JSON", " ERR_PNPM_NO_GLOBAL_BIN_DIR  Unable to find the global bin directory", k_refused},
              });
}

TEST(ParseYarn, SplitsTheQuotedTextAtItsLastAt) {
    run_table(parse_yarn_global_list, PackageManagerKind::yarn,
              {
                  {"global list",
                   "yarn global v1.22.21\ninfo \"@vue/cli@5.0.8\" has binaries:\n   - vue\n"
                   "info \"create-react-app@5.0.1\" has binaries:\n   - create-react-app\nDone in 0.48s.",
                   Shown{"@vue/cli|@vue/cli|5.0.8|yarn global add @vue/cli",
                         "create-react-app|create-react-app|5.0.1|yarn global add create-react-app"}},
                  {"no version or no name skips", "info \"@scoped\" x\ninfo \"@1.0\"\ninfo \"plain\"\ninfo \"open",
                   Shown{}},
                  {"empty version kept", "info \"x@\" has binaries:", Shown{"x|x||yarn global add x"}},
              });
}

// The header's wording is never matched: rows start after the first line of dashes, so English,
// German and a preceding notice all give the same row, and the install command pins the listed
// version.
TEST(ParseDotnet, RowsFollowTheSeparatorInAnyLanguage) {
    // The one expected row shared by all three header variants.
    const std::string ef = "dotnet-ef|dotnet-ef|8.0.0|dotnet tool install --global dotnet-ef --version 8.0.0";
    // With no dash line the reader falls back to skipping an English "Package Id" header. Blank
    // lines and a single-field line such as "lonely" are skipped, and the leading blanks of a row
    // do not matter.
    run_table(parse_dotnet_tool_list, PackageManagerKind::dotnet,
              {
                  {"English", "Package Id      Version      Commands\r\n-------------------------------------------\r\n"
                              "dotnet-ef       8.0.0        dotnet-ef\r\n",
                   Shown{ef}},
                  {"German", "Paket-ID        Version      Befehle\r\n-------------------------------------------\r\n"
                             "dotnet-ef       8.0.0        dotnet-ef\r\n",
                   Shown{ef}},
                  {"a notice before the header", "Welcome to .NET 8.0!\nPaket-ID   Version   Befehle\n----\n"
                                                 "dotnet-ef   8.0.0   dotnet-ef\n",
                   Shown{ef}},
                  {"nothing installed", "Package Id      Version      Commands\n--------------------------------\n",
                   Shown{}},
                  {"without a separator the English header is skipped",
                   "Package Id   Version   Commands\n   powershell   7.4.0   pwsh\n\nlonely\n",
                   Shown{"powershell|powershell|7.4.0|dotnet tool install --global powershell --version 7.4.0"}},
              });
}

// The path line gives the id, and its last segment gives the name; the mod line's version is the
// version. Without a mod line the version is latest, as for example.com/tool. A (devel) version or
// the command-line-arguments path gives no install command.
TEST(ParseGo, ReadsPathAndModuleVersion) {
    struct GoCase {
        std::string text, expected;
    };
    const GoCase cases[] = {
        {"C:\\go\\bin\\gopls.exe: go1.21.5\n\tpath\tgolang.org/x/tools/gopls\n"
         "\tmod\tgolang.org/x/tools/gopls\tv0.14.2\th1:abc=\n\tdep\tgolang.org/x/mod\tv0.14.0\th1:x=\n",
         "golang.org/x/tools/gopls|gopls|v0.14.2|go install golang.org/x/tools/gopls@v0.14.2"},
        // A file built on its own, and a module built from its checkout.
        {"x.exe: go1.21.5\n\tpath\tcommand-line-arguments\n\tbuild\t-compiler=gc\n",
         "command-line-arguments|command-line-arguments|latest|?"},
        {"x.exe: go1.21.5\n\tpath\texample.com/devtool\n\tmod\texample.com/devtool\t(devel)\t\n",
         "example.com/devtool|devtool|(devel)|?"},
        {"x.exe: go1.21.5\n\tpath\texample.com/tool\n", "example.com/tool|tool|latest|go install example.com/tool@latest"},
        {"\tpath\ta/b\n\tmod\ta/b\tv1\n\tpath\tc/d\n\tmod\tc\tv2\n", "c/d|d|v2|go install c/d@v2"},
    };
    // The last case has two path lines: the later path c/d gives the id and the name d, while the
    // version v2 comes from the last mod line even though that line names module c.
    for (const auto& c : cases) {
        auto p = parse_go_build_info(c.text);
        ASSERT_TRUE(p.has_value()) << c.text;
        EXPECT_EQ(show(*p), c.expected);
        EXPECT_EQ(p->source, PackageManagerKind::go);
    }
    // Text with no path line yields none, whether it is an error message or a mod line alone.
    EXPECT_EQ(parse_go_build_info("x.exe: could not read Go build info"), std::nullopt);
    EXPECT_EQ(parse_go_build_info("\tmod\ta\tv1\n"), std::nullopt);
}

// Lines of the form "name vVERSION" are tools, and lines starting with "- " are their executables,
// which are skipped. Each line and its version are trimmed and the leading v is dropped; a line
// without an inner blank is skipped.
TEST(ParseUv, ReadsToolsAndSkipsTheirExecutables) {
    run_table(parse_uv_tool_list, PackageManagerKind::uv,
              {
                  {"tool list", "black v24.2.0\n- black\n- blackd\nruff v0.4.1\n- ruff\n",
                   Shown{"black|black|24.2.0|uv tool install black", "ruff|ruff|0.4.1|uv tool install ruff"}},
                  {"lines are trimmed, the version too", "  httpie   v3.2.2  \n",
                   Shown{"httpie|httpie|3.2.2|uv tool install httpie"}},
                  {"no blank: skipped", "lonely\n", Shown{}},
              });
}

}  // namespace
}  // namespace velk::package_managers
