// The restore plan's rules, decided against a given live machine.
#include <gtest/gtest.h>

#include "services/redact.hpp"
#include "services/restore_service.hpp"
#include "utils/checksum.hpp"

namespace velk::restore_service {
namespace {

using K = PackageManagerKind;
using A = PlanAction;

// Tests plan_against: for each captured package it picks the first rule that applies, given the
// live packages and the names of installed managers. It also fills one section row per k_sections
// entry, with counts that leave out what a restore would not write, and it lists missing managers
// once each. The tests also cover is_machine_defined, section_name and find_section_entry. pkg
// builds a package whose id is also its name, at version 1.0. all_sections turns on every section
// with a manager filter. PlanFixture bundles the four snapshots that plan_against reads.
InstalledPackage pkg(std::string id, K source, std::optional<std::string> command = "cmd install x") {
    return {id, id, "1.0", source, std::move(command)};
}

// The default filter says "choco" while the other tests say "chocolatey"; both forms select
// K::chocolatey.
RestoreOptions all_sections(std::vector<std::string> managers = {"winget", "choco", "npm", "scoop", "pip"}) {
    RestoreOptions options;
    options.sections.assign(std::begin(k_sections), std::end(k_sections));
    options.managers = std::move(managers);
    return options;
}

struct PlanFixture {
    PackageSnapshot packages;
    EnvironmentSnapshot env;
    VsCodeExtensionsSnapshot vscode;
    GitConfigSnapshot git;
    SnapshotParts parts() const { return {packages, env, vscode, git}; }
};

// One package and the options around it, with the action it should get.
struct RuleCase {
    const char* what;
    InstalledPackage captured;
    std::vector<std::string> excludes;
    std::vector<std::string> managers;
    A expected;
};

// The rules in order: installed with the same manager (the id compared without case), then
// excludes, then the manager filter, then a missing command, then a missing manager. Installed
// under another manager does not count as installed. An empty filter disables every manager but
// lets manual packages through, and a manual package still needs a command.
TEST(PlanRules, FirstRuleThatAppliesDecides) {
    const std::vector<InstalledPackage> live = {pkg("Git.Git", K::winget), pkg("nodemon", K::npm)};
    const std::vector<std::string> installed = {"winget", "npm", "choco"};
    const std::vector<std::string> all = {"winget", "chocolatey", "npm", "scoop", "pip"};
    const RuleCase cases[] = {
        {"installed, same manager, other case", pkg("git.GIT", K::winget), {}, all, A::already_installed},
        {"installed under another manager", pkg("nodemon", K::scoop), {}, all, A::manager_missing},
        {"excluded before manager missing", pkg("ripgrep", K::scoop), {"ripgrep"}, all, A::excluded_by_user},
        {"excluded by full Unicode lower-casing", pkg("İNSTALLER", K::chocolatey), {"i\xCC\x87nstaller"}, all,
         A::excluded_by_user},
        {"filtered manager", pkg("7zip", K::chocolatey), {}, {"winget"}, A::disabled_by_config},
        {"empty filter matches no manager", pkg("7zip", K::chocolatey), {}, {}, A::disabled_by_config},
        {"empty filter still lets manual through", pkg("tool", K::manual), {}, {}, A::will_install},
        {"manual without a command", pkg("tool", K::manual, std::nullopt), {}, {}, A::no_install_command},
        {"no command", pkg("local-build", K::npm, std::nullopt), {}, all, A::no_install_command},
        {"choco found by its display name", pkg("7zip", K::chocolatey), {}, {"choco"}, A::will_install},
        {"manager missing", pkg("black", K::pip), {}, all, A::manager_missing},
    };
    for (const auto& c : cases) {
        PlanFixture f;
        f.packages.packages = {c.captured};
        RestoreOptions options = all_sections(c.managers);
        options.excludes = c.excludes;
        // Arguments: the captured parts, the options, the live packages, then the names of
        // installed managers.
        const RestorePlan plan = plan_against(f.parts(), options, live, installed);
        ASSERT_EQ(plan.packages.size(), 1u) << c.what;
        EXPECT_EQ(plan.packages[0].action, c.expected) << c.what;
    }
}

// With the packages section off, every item is disabled whatever its manager. Its count is 0
// because nothing will install, and no manager is reported missing.
TEST(PlanRules, PackagesSectionOffDisablesEveryItem) {
    PlanFixture f;
    f.packages.packages = {pkg("a", K::winget), pkg("b", K::manual), pkg("c", K::pip)};
    f.vscode.extensions = {{"x.y", std::nullopt}, {"x.z", "1"}};
    RestoreOptions options = all_sections();
    std::erase(options.sections, RestoreSection::packages);
    std::erase(options.sections, RestoreSection::extensions);
    // Each disabled section takes its reason from this list.
    options.section_reasons = {{RestoreSection::packages, "skipped by --skip"},
                               {RestoreSection::extensions, "disabled by config"}};
    const RestorePlan plan = plan_against(f.parts(), options, {}, {});
    for (const auto& item : plan.packages) EXPECT_EQ(item.action, A::disabled_by_config) << item.id;
    ASSERT_EQ(plan.sections.size(), 8u);
    EXPECT_EQ(plan.sections[0].item_count, 0u);
    EXPECT_FALSE(plan.sections[0].enabled);
    EXPECT_EQ(plan.sections[0].reason, "skipped by --skip");
    EXPECT_EQ(plan.sections[1].item_count, 2u);  // counted although off
    EXPECT_EQ(plan.sections[1].reason, "disabled by config");
    EXPECT_TRUE(plan.missing_managers.empty());
}

// pip is missing and needed first, scoop second; the second pip package adds nothing. Only the
// winget package will install, and that 1 is also the packages count.
TEST(PlanRules, MissingManagersOnceInOrderOfFirstNeed) {
    PlanFixture f;
    f.packages.packages = {pkg("a", K::pip), pkg("b", K::scoop), pkg("c", K::pip), pkg("d", K::winget)};
    const RestorePlan plan = plan_against(f.parts(), all_sections(), {}, {"winget"});
    EXPECT_EQ(plan.missing_managers, (std::vector<K>{K::pip, K::scoop}));
    EXPECT_EQ(count_will_install(plan.packages), 1u);
    EXPECT_EQ(plan.sections[0].item_count, 1u);
}

// winget commands are rebuilt from the id, with --exact, the captured --source (winget when none
// is given) and both agreement flags. Other managers' commands are kept as captured, extra spaces
// and all, and a missing command stays missing.
TEST(PlanRules, WingetCommandRebuiltWithTheCapturedSource) {
    PlanFixture f;
    f.packages.packages = {
        pkg("Spotify", K::winget, "winget install --id Spotify --source msstore"),
        pkg("Git.Git", K::winget, "winget install Git.Git"),
        pkg("NoCmd", K::winget, std::nullopt),
        pkg("ripgrep", K::scoop, "scoop install   ripgrep"),
    };
    const RestorePlan plan = plan_against(f.parts(), all_sections(), {}, {"winget", "scoop"});
    EXPECT_EQ(plan.packages[0].install_command,
              "winget install --id Spotify --exact --source msstore --accept-package-agreements "
              "--accept-source-agreements");
    EXPECT_EQ(plan.packages[1].install_command,
              "winget install --id Git.Git --exact --source winget --accept-package-agreements "
              "--accept-source-agreements");
    EXPECT_EQ(plan.packages[2].install_command, std::nullopt);
    EXPECT_EQ(plan.packages[2].action, A::no_install_command);
    EXPECT_EQ(plan.packages[3].install_command, "scoop install   ripgrep");
}

// Counts in section order. env has 2: EDITOR and GOPATH; Path, the redacted token, the
// machine-defined names and "=C:" are left out. path counts both entries. vscode-settings has 2:
// settings and a.json; the empty keybindings and b.json are left out. ps-profile has 0 because it
// holds the marker and its hash was taken over other text.
TEST(PlanSections, CountsLeaveOutWhatARestoreNeverWrites) {
    PlanFixture f;
    f.env.user_variables = {{"Path", "C:\\x", VariableScope::process},
                            {"EDITOR", "vim", VariableScope::process},
                            {"GITHUB_TOKEN", std::string(redact::REDACTED), VariableScope::process},
                            {"USERPROFILE", "C:\\Users\\astrid", VariableScope::process},
                            {"PROCESSOR_ARCHITECTURE", "AMD64", VariableScope::process},
                            {"=C:", "C:\\", VariableScope::process},
                            {"GOPATH", "C:\\go", VariableScope::process}};
    f.env.path_entries = {{"C:\\a", true, VariableScope::user}, {"  ", false, VariableScope::user}};
    f.env.terminal_settings = ProfileSnapshot{"t", "{}", ""};
    const std::string redacted_profile = std::string("$env:TOKEN = '") + std::string(redact::REDACTED) + "'\n";
    f.env.powershell_profile = ProfileSnapshot{"p", redacted_profile, checksum::sha256_hex("$env:TOKEN = 'x'\n")};
    f.vscode.settings = ProfileSnapshot{"s", "{}", ""};
    f.vscode.keybindings = ProfileSnapshot{"k", "", ""};
    f.vscode.snippets = {{"a.json", "{}", ""}, {"b.json", "", ""}};
    f.git.entries = {{"user.name", "Astrid", std::nullopt}};
    const RestorePlan plan = plan_against(f.parts(), all_sections(), {}, {});
    std::vector<std::uint64_t> counts;
    for (const auto& row : plan.sections) counts.push_back(row.item_count);
    EXPECT_EQ(counts, (std::vector<std::uint64_t>{0, 0, 1, 2, 2, 1, 0, 2}));

    // A profile that holds the marker as its own text (its hash still
    // matches) is restored.
    f.env.powershell_profile->sha256 = checksum::sha256_hex(redacted_profile);
    EXPECT_EQ(plan_against(f.parts(), all_sections(), {}, {}).sections[6].item_count, 1u);
}

TEST(MachineDefined, NamesAndPatterns) {
    // Names match without case ("appdata", "tmp", "windir"). The empty name and "=C:" count as
    // machine-defined too.
    for (const char* name : {"", "=C:", "ALLUSERSPROFILE", "appdata", "CommonProgramFiles(x86)", "CommonProgramW6432",
                             "COMPUTERNAME", "ComSpec", "DriverData", "HOMEDRIVE", "HOMEPATH", "LOCALAPPDATA",
                             "LOGONSERVER", "NUMBER_OF_PROCESSORS", "OS", "PATHEXT", "PROCESSOR_IDENTIFIER",
                             "ProgramData", "ProgramFiles", "ProgramFiles(x86)", "ProgramW6432", "PSModulePath",
                             "PUBLIC", "SystemDrive", "SystemRoot", "TEMP", "tmp", "USERDOMAIN",
                             "USERDOMAIN_ROAMINGPROFILE", "USERNAME", "USERPROFILE", "windir"}) {
        EXPECT_TRUE(is_machine_defined(name)) << name;
    }
    // Near misses do not match: PATH is not machine-defined though PATHEXT is, and neither is
    // PROCESSOR or PUBLICKEY.
    for (const char* name : {"PATH", "EDITOR", "OSTYPE", "PROCESSOR", "PUBLICKEY", "GOPATH", "USER", "HOME"}) {
        EXPECT_FALSE(is_machine_defined(name)) << name;
    }
}

TEST(SectionNames, InOrder) {
    std::vector<std::string_view> names;
    for (const auto section : k_sections) names.push_back(section_name(section));
    EXPECT_EQ(names, (std::vector<std::string_view>{"packages", "extensions", "git", "env", "path", "terminal",
                                                    "ps-profile", "vscode-settings"}));
    // The first entry for a section wins; an empty list gives nullopt.
    EXPECT_EQ(find_section_entry({{RestoreSection::git, "a"}, {RestoreSection::git, "b"}}, RestoreSection::git), "a");
    EXPECT_EQ(find_section_entry({}, RestoreSection::git), std::nullopt);
}

}  // namespace
}  // namespace velk::restore_service
