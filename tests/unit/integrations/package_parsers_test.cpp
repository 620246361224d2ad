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
    return fmt::format("{}|{}|{}|{}", p.id, p.name, p.version.value_or("-"), p.install_command.value_or("?"));
}

Shown show(const std::vector<InstalledPackage>& packages) {
    Shown out;
    for (const auto& p : packages) out.push_back(show(p));
    return out;
}

void expect_source(const std::vector<InstalledPackage>& packages, PackageManagerKind kind) {
    for (const auto& p : packages) EXPECT_EQ(p.source, kind) << p.id;
}

struct Case {
    std::string name;
    std::string text;
    Shown expected;
};

void run_table(std::vector<InstalledPackage> (*parse)(std::string_view), PackageManagerKind kind,
               const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        auto packages = parse(c.text);
        EXPECT_EQ(show(packages), c.expected) << c.name;
        expect_source(packages, kind);
    }
}

const std::string k_winget_cmd = " --exact --source winget --accept-package-agreements --accept-source-agreements";

TEST(ParseWinget, ReadsEveryPackageOfEverySource) {
    run_table(parse_winget_export, PackageManagerKind::winget,
              {
                  {"two sources, one version missing",
                   R"({"Sources":[{"Packages":[{"PackageIdentifier":"Git.Git","Version":"2.43.0"},
                                              {"PackageIdentifier":"Microsoft.VisualStudioCode"}]},
                                  {"Packages":[{"Version":"1","PackageIdentifier":"9NBLGGH4NNS1"}]}]})",
                   {"Git.Git|Git.Git|2.43.0|winget install --id Git.Git" + k_winget_cmd,
                    "Microsoft.VisualStudioCode|Microsoft.VisualStudioCode|-|winget install --id "
                    "Microsoft.VisualStudioCode" + k_winget_cmd,
                    "9NBLGGH4NNS1|9NBLGGH4NNS1|1|winget install --id '9NBLGGH4NNS1'" + k_winget_cmd}},
                  {"id not a string skips, version not a string is absent",
                   R"({"Sources":[{"Packages":[{"PackageIdentifier":7},{"PackageIdentifier":"A","Version":2}]}]})",
                   {"A|A|-|winget install --id A" + k_winget_cmd}},
                  {"a source without a package array gives nothing of its own",
                   R"({"Sources":[{"Packages":{}},{"Packages":[{"PackageIdentifier":"B"}]}]})",
                   {"B|B|-|winget install --id B" + k_winget_cmd}},
                  {"no Sources array", R"({"Packages":[{"PackageIdentifier":"A"}]})", {}},
                  {"Sources not an array", R"({"Sources":{}})", {}},
                  {"not JSON", "Installed package is not available from any source", {}},
                  {"empty", "", {}},
              });
}

TEST(ParseChoco, SplitsAtTheFirstBarAndTrimsNothing) {
    run_table(parse_choco_list, PackageManagerKind::chocolatey,
              {
                  {"limit-output lines with CRLF", "git|2.43.0\r\nnodejs-lts|20.11.0\r\n",
                   {"git|git|2.43.0|choco install git -y", "nodejs-lts|nodejs-lts|20.11.0|choco install nodejs-lts -y"}},
                  {"further bars stay in the version", "a|b|c", {"a|a|b|c|choco install a -y"}},
                  {"lines without a bar are skipped", "Chocolatey v2.2.2\n1 packages installed.\nx|1",
                   {"x|x|1|choco install x -y"}},
                  {"blanks are kept", " pkg |1.0 ", {" pkg | pkg |1.0 |choco install ' pkg ' -y"}},
              });
    EXPECT_EQ(parse_choco_line("no bar"), std::nullopt);
}

TEST(ParseScoop, ReadsNewAndOldKeyNames) {
    run_table(parse_scoop_export, PackageManagerKind::scoop,
              {
                  {"capitalised keys", R"({"buckets":[],"apps":[{"Name":"7zip","Version":"23.01","Source":"main"}]})",
                   {"7zip|7zip|23.01|scoop install '7zip'"}},
                  {"lower-case keys", R"({"apps":[{"name":"git","version":"2.43.0.windows.1"}]})",
                   {"git|git|2.43.0.windows.1|scoop install git"}},
                  {"Name wins over name; a Name that is not text skips the app",
                   R"({"apps":[{"Name":"A","name":"a"},{"Name":null,"name":"b"},{"Version":"1"}]})",
                   {"A|A|-|scoop install A"}},
                  {"Version that is not text leaves the version absent", R"({"apps":[{"Name":"x","Version":1,"version":"2"}]})",
                   {"x|x|-|scoop install x"}},
                  {"old text export", "7zip (v:23.01) [main]\ngit (v:2.43.0) [main]", {}},
                  {"apps not an array", R"({"apps":{"Name":"x"}})", {}},
              });
}

TEST(ParseNpm, ReadsDependenciesInKeyOrder) {
    run_table(parse_npm_list, PackageManagerKind::npm,
              {
                  {"global list", R"({"name":"lib","dependencies":{"typescript":{"version":"5.3.3"},
                                     "@angular/cli":{"version":"17.1.0","overridden":false}}})",
                   {"@angular/cli|@angular/cli|17.1.0|npm install -g '@angular/cli'",
                    "typescript|typescript|5.3.3|npm install -g typescript"}},
                  {"a dependency without a version", R"({"dependencies":{"broken":{"missing":true},"odd":[]}})",
                   {"broken|broken|-|npm install -g broken", "odd|odd|-|npm install -g odd"}},
                  {"nothing installed", R"({"name":"lib"})", {}},
                  {"dependencies not an object", R"({"dependencies":[]})", {}},
                  {"npm error text", "npm ERR! code ELSPROBLEMS", {}},
              });
}

TEST(ParsePip, ReadsTheArray) {
    run_table(parse_pip_list, PackageManagerKind::pip,
              {
                  {"list", R"([{"name": "black", "version": "23.12.1"}, {"name": "pip", "version": "23.3.1"}])",
                   {"black|black|23.12.1|pip install black", "pip|pip|23.3.1|pip install pip"}},
                  {"name required, version optional", R"([{"version":"1"},{"name":"x"},{"name":"y","version":null}])",
                   {"x|x|-|pip install x", "y|y|-|pip install y"}},
                  {"not an array", R"({"name":"x"})", {}},
              });
}

TEST(ParseCargo, ReadsPackageLinesAndSkipsTheirExecutables) {
    run_table(parse_cargo_install_list, PackageManagerKind::cargo,
              {
                  {"list", "ripgrep v14.1.0:\n    rg\ncargo-edit v0.12.2:\n    cargo-add\n\tcargo-rm\n",
                   {"ripgrep|ripgrep|14.1.0|cargo install ripgrep", "cargo-edit|cargo-edit|0.12.2|cargo install cargo-edit"}},
                  {"a source in parentheses stays in the version",
                   "velk-tool v0.1.0 (C:\\src\\velk-tool):\n    velk-tool.exe",
                   {"velk-tool|velk-tool|0.1.0 (C:\\src\\velk-tool)|cargo install velk-tool"}},
                  {"every leading v and trailing colon goes", "x vv1.0::", {"x|x|1.0|cargo install x"}},
                  {"a line without a blank is skipped", "lonely:\nok v1:", {"ok|ok|1|cargo install ok"}},
              });
}

TEST(ParsePipx, ReadsTheMainPackageOfEachVenvInKeyOrder) {
    run_table(parse_pipx_list, PackageManagerKind::pipx,
              {
                  {"venvs", R"({"pipx_spec_version":"0.1","venvs":{
                      "ruff":{"metadata":{"main_package":{"package":"ruff","package_version":"0.1.13"}}},
                      "black":{"metadata":{"main_package":{"package":"black","package_version":"23.12.1"}}}}})",
                   {"black|black|23.12.1|pipx install black", "ruff|ruff|0.1.13|pipx install ruff"}},
                  {"missing pieces skip the venv", R"({"venvs":{"a":{},"b":{"metadata":{}},
                      "c":{"metadata":{"main_package":{"package_version":"1"}}},
                      "d":{"metadata":{"main_package":{"package":"d"}}}}})",
                   {"d|d|-|pipx install d"}},
                  {"venvs not an object", R"({"venvs":[]})", {}},
                  {"a repeated key: the last one counts",
                   R"({"venvs":{"b":{"metadata":{"main_package":{"package":"b"}}},
                                "a":{"metadata":{"main_package":{"package":"a","package_version":"1",
                                                                 "package_version":2}}},
                                "b":{"metadata":{}}}})",
                   {"a|a|-|pipx install a"}},
                  {"a later venvs that is not an object wins",
                   R"({"venvs":{"a":{"metadata":{"main_package":{"package":"a"}}}},"venvs":null})", {}},
                  {"cut short", R"({"venvs":{"a":{"metadata":{"main_package":{"package":"a"}}}})", {}},
                  {"trailing text", R"({"venvs":{"a":{"metadata":{"main_package":{"package":"a"}}}}} x)", {}},
                  {"not an object", R"(["venvs"])", {}},
                  // Text that a value tree would refuse gives nothing, even
                  // where the stream only skips over it.
                  {"bad JSON in a skipped member",
                   R"({"x":[1,,2],"venvs":{"a":{"metadata":{"main_package":{"package":"a"}}}}})", {}},
                  {"bad number in a skipped member",
                   R"({"x":01,"venvs":{"a":{"metadata":{"main_package":{"package":"a"}}}}})", {}},
                  {"bad literal in a venv",
                   R"({"venvs":{"a":{"metadata":{"main_package":{"package":"a","x":tru}}}}})", {}},
                  {"bad escape in a skipped string",
                   R"({"venvs":{"a":{"metadata":{"main_package":{"package":"a","x":"\q"}}}}})", {}},
                  {"raw control character in a string",
                   "{\"venvs\":{\"a\":{\"metadata\":{\"main_package\":{\"package\":\"a\",\"x\":\"\t\"}}}}}", {}},
              });
}

TEST(ParsePnpm, ReadsEveryRootArrayOrObject) {
    run_table(parse_pnpm_list, PackageManagerKind::pnpm,
              {
                  {"array of roots", R"([{"path":"g","dependencies":{"typescript":{"version":"5.3.3"}}},
                                        {"dependencies":{"@biomejs/biome":{"version":"1.5.2"}}}])",
                   {"typescript|typescript|5.3.3|pnpm add -g typescript",
                    "@biomejs/biome|@biomejs/biome|1.5.2|pnpm add -g '@biomejs/biome'"}},
                  {"a single object is one root", R"({"dependencies":{"zx":{"version":"7.2.3"}}})",
                   {"zx|zx|7.2.3|pnpm add -g zx"}},
                  {"roots without dependencies", R"([{"path":"g"},{"dependencies":[]}])", {}},
              });
}

TEST(ParseYarn, SplitsTheQuotedTextAtItsLastAt) {
    run_table(parse_yarn_global_list, PackageManagerKind::yarn,
              {
                  {"global list",
                   "yarn global v1.22.21\ninfo \"@vue/cli@5.0.8\" has binaries:\n   - vue\n"
                   "info \"create-react-app@5.0.1\" has binaries:\n   - create-react-app\nDone in 0.48s.",
                   {"@vue/cli|@vue/cli|5.0.8|yarn global add '@vue/cli'",
                    "create-react-app|create-react-app|5.0.1|yarn global add create-react-app"}},
                  {"no version or no name skips", "info \"@scoped\" x\ninfo \"@1.0\"\ninfo \"plain\"\ninfo \"open", {}},
                  {"empty version kept", "info \"x@\" has binaries:", {"x|x||yarn global add x"}},
              });
}

TEST(ParseDotnet, SkipsHeaderAndSeparator) {
    run_table(parse_dotnet_tool_list, PackageManagerKind::dotnet,
              {
                  {"tool list",
                   "Package Id      Version      Commands\r\n-------------------------------------------\r\n"
                   "dotnet-ef       8.0.0        dotnet-ef\r\n",
                   {"dotnet-ef|dotnet-ef|8.0.0|dotnet tool install --global dotnet-ef --version '8.0.0'"}},
                  {"indented rows are trimmed; one-word rows skipped", "   powershell   7.4.0   pwsh\n\nlonely\n",
                   {"powershell|powershell|7.4.0|dotnet tool install --global powershell --version '7.4.0'"}},
              });
}

TEST(ParseGo, ReadsPathAndModuleVersion) {
    struct GoCase {
        std::string text, expected;
    };
    const GoCase cases[] = {
        {"C:\\go\\bin\\gopls.exe: go1.21.5\n\tpath\tgolang.org/x/tools/gopls\n"
         "\tmod\tgolang.org/x/tools/gopls\tv0.14.2\th1:abc=\n\tdep\tgolang.org/x/mod\tv0.14.0\th1:x=\n",
         "golang.org/x/tools/gopls|gopls|v0.14.2|go install golang.org/x/tools/gopls@v0.14.2"},
        {"x.exe: go1.21.5\n\tpath\tcommand-line-arguments\n\tbuild\t-compiler=gc\n",
         "command-line-arguments|command-line-arguments|latest|go install command-line-arguments@latest"},
        {"\tpath\ta/b\n\tmod\ta/b\tv1\n\tpath\tc/d\n\tmod\tc\tv2\n", "c/d|d|v2|go install c/d@v2"},
    };
    for (const auto& c : cases) {
        auto p = parse_go_build_info(c.text);
        ASSERT_TRUE(p.has_value()) << c.text;
        EXPECT_EQ(show(*p), c.expected);
        EXPECT_EQ(p->source, PackageManagerKind::go);
    }
    EXPECT_EQ(parse_go_build_info("x.exe: could not read Go build info"), std::nullopt);
    EXPECT_EQ(parse_go_build_info("\tmod\ta\tv1\n"), std::nullopt);
}

TEST(ParseUv, ReadsToolsAndSkipsTheirExecutables) {
    run_table(parse_uv_tool_list, PackageManagerKind::uv,
              {
                  {"tool list", "black v24.2.0\n- black\n- blackd\nruff v0.4.1\n- ruff\n",
                   {"black|black|24.2.0|uv tool install black", "ruff|ruff|0.4.1|uv tool install ruff"}},
                  {"lines are trimmed, the version too", "  httpie   v3.2.2  \n", {"httpie|httpie|3.2.2|uv tool install httpie"}},
                  {"no blank: skipped", "lonely\n", {}},
              });
}

}  // namespace
}  // namespace velk::package_managers
