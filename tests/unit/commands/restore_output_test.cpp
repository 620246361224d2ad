// The plan and report as uncoloured text.
#include "commands/restore_output.hpp"

#include <gtest/gtest.h>

#include "services/restore_service.hpp"
#include "ui/output.hpp"

namespace velk::commands {
namespace {

using namespace restore_service;
using K = PackageManagerKind;

// Builds a plan holding the given packages plus one status row per entry of k_sections, in that
// order. Every section is enabled except git, which gets the reason "disabled by config". Every
// section shows an item count of 2, so the ITEMS column reads 2 whatever packages are passed.
RestorePlan plan_with(std::vector<PlanItem> items) {
    RestorePlan plan;
    plan.packages = std::move(items);
    for (const auto section : k_sections) {
        plan.sections.push_back({section, section != RestoreSection::git,
                                 section == RestoreSection::git ? "disabled by config" : "", 2});
    }
    return plan;
}

// TestStreams captures stdout and stderr while it lives. Rendering a plan must write nothing to
// stderr; the returned text is stdout only.
std::string rendered_plan(const RestorePlan& plan) {
    ui::TestStreams io;
    render_restore_plan(plan);
    EXPECT_EQ(io.err(), "");
    return io.out();
}

// With no packages the manager table is left out completely. What remains is the section table:
// top border, header, separator, eight section rows and bottom border make the 12 newlines
// counted. The count also shows that no attention or missing-manager lines follow.
TEST(RenderPlan, WithoutItemsOnlyTheSectionTable) {
    const std::string out = rendered_plan(plan_with({}));
    EXPECT_EQ(out.find("MANAGER"), std::string::npos) << out;
    EXPECT_NE(out.find("│ git "), std::string::npos) << out;
    EXPECT_NE(out.find("skip (disabled by config)"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 12) << out;
}

// Manager rows come out in alphabetical order (choco, npm, pip, winget), not in the order the
// items were added. Each action lands in its own column: excluded_by_user counts as SKIPPED,
// manager_missing as MISSING, and no_install_command as NO CMD.
TEST(RenderPlan, ManagersAttentionAndMissing) {
    std::vector<PlanItem> items = {
        {"Git.Git", "Git", "1", K::winget, "w", PlanAction::will_install},
        {"7zip", "7zip", "1", K::chocolatey, "c", PlanAction::already_installed},
        {"x", "x", "1", K::chocolatey, "c", PlanAction::excluded_by_user},
    };
    // Nineteen pip items with manager_missing, plus the npm item below, make the 20 packages in
    // the attention count. Only the first 15 are listed by name; the other 5 are folded into "…
    // and 5 more".
    for (int i = 0; i < 19; ++i) {
        items.push_back({"pip-" + std::to_string(i), "p", std::nullopt, K::pip, "pip install", PlanAction::manager_missing});
    }
    // An item with no install command counts under NO CMD for npm. It is the twentieth attention
    // entry, so it falls inside the hidden five.
    items.push_back({"local", "local", std::nullopt, K::npm, std::nullopt, PlanAction::no_install_command});
    RestorePlan plan = plan_with(items);
    // The missing-manager line is driven by this list, separately from the per-item
    // manager_missing actions.
    plan.missing_managers = {K::pip};
    const std::string out = rendered_plan(plan);
    // The whole output is compared exactly, so any change to column widths, padding or box
    // characters fails here.
    const std::string tables =
        "┌───────────────────────────────────────────────────┐\n"
        "│ SECTION          STATUS                     ITEMS │\n"
        "╞═══════════════════════════════════════════════════╡\n"
        "│ packages         restore                    2     │\n"
        "│ extensions       restore                    2     │\n"
        "│ git              skip (disabled by config)  2     │\n"
        "│ env              restore                    2     │\n"
        "│ path             restore                    2     │\n"
        "│ terminal         restore                    2     │\n"
        "│ ps-profile       restore                    2     │\n"
        "│ vscode-settings  restore                    2     │\n"
        "└───────────────────────────────────────────────────┘\n"
        "┌─────────────────────────────────────────────────────┐\n"
        "│ MANAGER  INSTALL  PRESENT  SKIPPED  MISSING  NO CMD │\n"
        "╞═════════════════════════════════════════════════════╡\n"
        "│ choco    0        1        1        0        0      │\n"
        "│ npm      0        0        0        0        1      │\n"
        "│ pip      0        0        0        19       0      │\n"
        "│ winget   1        0        0        0        0      │\n"
        "└─────────────────────────────────────────────────────┘\n";
    const std::string tail =
        "  !  20 package(s) will need attention:\n"
        "     · pip-0 (pip not installed)\n"
        "     · pip-1 (pip not installed)\n"
        "     · pip-2 (pip not installed)\n"
        "     · pip-3 (pip not installed)\n"
        "     · pip-4 (pip not installed)\n"
        "     · pip-5 (pip not installed)\n"
        "     · pip-6 (pip not installed)\n"
        "     · pip-7 (pip not installed)\n"
        "     · pip-8 (pip not installed)\n"
        "     · pip-9 (pip not installed)\n"
        "     · pip-10 (pip not installed)\n"
        "     · pip-11 (pip not installed)\n"
        "     · pip-12 (pip not installed)\n"
        "     · pip-13 (pip not installed)\n"
        "     · pip-14 (pip not installed)\n"
        "     · … and 5 more\n"
        "  !  missing manager(s): pip — --bootstrap-managers can install them\n";
    EXPECT_EQ(out, tables + tail);
}

// Outcomes map to report columns: failed goes to FAILED and manager_missing to MANUAL. Only
// unavailable, failed and manager-missing give manual reasons; installed and already_installed do
// not. That accounts for the 3 in the MANUAL INSTALL REQUIRED heading and the totals.
TEST(RenderReport, TablesSectionLineManualAndTotals) {
    RestoreReport report;
    report.packages = {
        {"a", "A", "1", K::winget, "w", OutcomeKind::installed},
        {"b", "B", "1", K::winget, "w", OutcomeKind::unavailable_in_manager},
        {"c", "C", "2", K::chocolatey, "choco install c -y", OutcomeKind::failed, "", 1603, "boom"},
        {"d", "D", std::nullopt, K::go, std::nullopt, OutcomeKind::manager_missing},
        {"e", "E", "1", K::npm, "n", OutcomeKind::already_installed},
    };
    // The section summary line shows these numbers as "git 2/3 (1 failed)"; path shows "PATH 2/2".
    // Sections left unset print "—", and packages have no entry there because they have their own
    // table.
    report.git = {3, 2, 1, {"x"}};
    report.path = {2, 2, 0, {}};
    // The manual list is derived from the package outcomes rather than set by hand, so the count
    // in the heading follows from those outcomes.
    report.manual = manual_install_reasons(report.packages);
    report.bootstrapped_managers = {"pnpm"};
    ui::TestStreams io;
    render_restore_report(report);
    const std::string out = io.out();
    EXPECT_NE(out.find("│ MANAGER  INSTALLED  PRESENT  SKIPPED  FAILED  UNAVAILABLE  MANUAL │\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("│ choco    0          0        0        1       0            0      │\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("│ go       0          0        0        0       0            1      │\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("  ·  extensions — · git 2/3 (1 failed) · env — · PATH 2/2 · terminal — · ps-profile — · "
                       "vscode-settings —\n  ✓  bootstrapped: pnpm\n\n  ──────── MANUAL INSTALL REQUIRED (3) "
                       "────────\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("│ B        1        winget  not available via winget"), std::string::npos) << out;
    EXPECT_NE(out.find("│ D        —        go      package manager `go` is not installed"), std::string::npos) << out;
    // The report ends with a rule and then the totals. Failed and manual appear before installed,
    // each separated by " · ".
    EXPECT_TRUE(out.ends_with("  " + ui::horizontal_rule() + "\n  ✗ 1 failed · ! 3 manual · ✓ 1 installed\n")) << out;
}

// A package that was already present does not count as installed. Failed and manual parts are
// dropped when they are zero, so only "✓ 0 installed" remains.
TEST(RenderReport, NothingFailedShowsOnlyTheInstalledTotal) {
    RestoreReport report;
    report.packages = {{"e", "E", "1", K::npm, "n", OutcomeKind::already_installed}};
    ui::TestStreams io;
    render_restore_report(report);
    EXPECT_TRUE(io.out().ends_with("\n  ✓ 0 installed\n")) << io.out();
}

}  // namespace
}  // namespace velk::commands
