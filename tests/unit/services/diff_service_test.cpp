/*
 * Checks compute_drift, which compares vault and live snapshots of packages, environment variables
 * and extensions and returns change rows, and it checks the JSON form of DriftReport. Rows come in
 * five groups: packages only in the vault, packages only live, changed variables, extensions only
 * in the vault, and extensions only live. Each group is sorted by lowercased item. The small
 * builders below fill in the fields a case does not care about.
 */
#include "services/diff_service.hpp"

#include <gtest/gtest.h>

#include "model/record_json.hpp"

namespace velk::diff_service {
namespace {

// Uses the id as the name too, with a fixed version, and npm unless another source is given.
InstalledPackage package(std::string id, PackageManagerKind source = PackageManagerKind::npm) {
    return {id, id, "1.0.0", source, std::nullopt};
}

EnvironmentVariable variable(std::string name, std::string value) {
    return {std::move(name), std::move(value), VariableScope::process};
}

VsCodeExtension extension(std::string id, std::optional<std::string> version) {
    return {std::move(id), std::move(version)};
}

TEST(ComputeDrift, FiveGroupsInOrderEachByItem) {
    // Ripgrep and Shared match their live entries despite differences in case and source, and
    // alpha and ALPHA merge into one row.
    PackageSnapshot vault_packages{{package("zeta"), package("Ripgrep", PackageManagerKind::cargo),
                                    package("alpha"), package("ALPHA", PackageManagerKind::pip),
                                    package("Shared")}};
    PackageSnapshot live_packages{{package("ripgrep", PackageManagerKind::winget), package("shared"),
                                   package("Beta"), package("aardvark")}};
    EnvironmentSnapshot vault_env;
    // EDITOR and LANG differ in value. Home matches HOME with an equal value, ONLY_VAULT and
    // ONLY_LIVE each exist on one side only, and Cleared becomes empty.
    vault_env.user_variables = {variable("EDITOR", "vim"),   variable("Home", "C:\\Users\\me"),
                                variable("LANG", "en_US"),   variable("ONLY_VAULT", "x"),
                                variable("Cleared", "was"),  variable("case", "abc"),
                                variable("CASE", "Abc")};  // the later one wins
    // Path entries and machine variables differ between the two sides but yield no rows.
    vault_env.path_entries = {{"C:\\old", true, VariableScope::process}};
    vault_env.machine_variables = {{"OS", "Windows_NT", VariableScope::machine}};
    EnvironmentSnapshot live_env;
    live_env.user_variables = {variable("editor", "code --wait"), variable("HOME", "C:\\Users\\me"),
                               variable("lang", "EN_US"),         variable("ONLY_LIVE", "y"),
                               variable("CLEARED", ""),           variable("Case", "Abc")};
    live_env.machine_variables = {{"OS", "Other", VariableScope::machine}};
    // Extension ids match ignoring case and versions are not compared, so only Old.Theme and the
    // two extra live ids drift.
    VsCodeExtensionsSnapshot vault_vscode{{extension("ms-python.python", "2024.1.0"),
                                           extension("Old.Theme", std::nullopt)}, {}, {}, {}};
    VsCodeExtensionsSnapshot live_vscode{{extension("MS-Python.Python", "2024.16.1"),
                                          extension("rust-lang.rust-analyzer", "0.3.2146"),
                                          extension("eamodio.gitlens", std::nullopt)}, {}, {}, {}};

    const auto rows =
        compute_drift(vault_packages, vault_env, vault_vscode, live_packages, live_env, live_vscode);
    // Item names are lowercased but values keep their case, so en_US against EN_US is a change. A
    // variable present on only one side gives no row, while one emptied live gives an empty after
    // instead of none.
    const std::vector<DriftChange> expected = {
        {"package", "alpha", "installed", std::nullopt},
        {"package", "zeta", "installed", std::nullopt},
        {"package", "aardvark", std::nullopt, "installed"},
        {"package", "beta", std::nullopt, "installed"},
        {"env", "cleared", "was", ""},
        {"env", "editor", "vim", "code --wait"},
        {"env", "lang", "en_US", "EN_US"},
        {"vscode", "old.theme", "installed", std::nullopt},
        {"vscode", "eamodio.gitlens", std::nullopt, "installed"},
        {"vscode", "rust-lang.rust-analyzer", std::nullopt, "installed"},
    };
    EXPECT_EQ(rows, expected);
}

TEST(ComputeDrift, NothingDriftedGivesNoRows) {
    PackageSnapshot packages{{package("git")}};
    EnvironmentSnapshot env;
    env.user_variables = {variable("A", "1")};
    VsCodeExtensionsSnapshot vscode{{extension("a.b", "1")}, {}, {}, {}};
    // Identical sides, and sides that are all empty, give no rows.
    EXPECT_TRUE(compute_drift(packages, env, vscode, packages, env, vscode).empty());
    EXPECT_TRUE(compute_drift({}, {}, {}, {}, {}, {}).empty());
}

TEST(DriftReport, JsonWritesAbsentSidesAsNull) {
    // A nullopt side is written as null, while an empty string stays a quoted empty string.
    DriftReport report{{{"env", "editor", "vim", ""}, {"package", "git", std::nullopt, "installed"}}};
    EXPECT_EQ(record::to_json_pretty(report),
              "{\n"
              "  \"changes\": [\n"
              "    {\n"
              "      \"category\": \"env\",\n"
              "      \"item\": \"editor\",\n"
              "      \"before\": \"vim\",\n"
              "      \"after\": \"\"\n"
              "    },\n"
              "    {\n"
              "      \"category\": \"package\",\n"
              "      \"item\": \"git\",\n"
              "      \"before\": null,\n"
              "      \"after\": \"installed\"\n"
              "    }\n"
              "  ]\n"
              "}");
    EXPECT_EQ(record::to_json_pretty(DriftReport{}), "{\n  \"changes\": []\n}");
}

}  // namespace
}  // namespace velk::diff_service
