// The report document, key for key.
#include <gtest/gtest.h>

#include "services/restore_service.hpp"

namespace velk::restore_service {
namespace {

using K = PackageManagerKind;

// Tests restore_report_to_json key for key against fixed text, both for a dry run and for an
// applied restore, and the failure test over the finished report. small_plan builds one plan
// shared by both tests: two packages (one with null version and command), one row per section with
// git disabled, and one missing manager. The JSON uses two-space indents and a fixed key order.
// Absent optionals become null, and extra keys appear only for some outcomes. Each test compares
// the head and the tail, so the text pieces below end in ",\n" to be joined.
RestorePlan small_plan() {
    RestorePlan plan;
    plan.packages = {{"Git.Git", "Git", "2.44.0", K::winget, "winget install --id Git.Git", PlanAction::will_install},
                     {"tool", "tool", std::nullopt, K::manual, std::nullopt, PlanAction::no_install_command}};
    // One row per k_sections entry, in that order. Only git is disabled and carries a reason;
    // every count starts at zero.
    for (const auto section : k_sections) {
        plan.sections.push_back({section, section != RestoreSection::git,
                                 section == RestoreSection::git ? "disabled by config" : "", 0});
    }
    // Row 0 is packages: one package will install.
    plan.sections[0].item_count = 1;
    // Managers are written by name, so K::chocolatey shows as "chocolatey".
    plan.missing_managers = {K::chocolatey};
    return plan;
}

// The plan block, indented one level inside the report and ending in a comma so the next key can
// follow directly.
const char* k_plan_json = R"J(  "plan": {
    "packages": [
      {
        "id": "Git.Git",
        "name": "Git",
        "version": "2.44.0",
        "source": "winget",
        "install_command": "winget install --id Git.Git",
        "action": "will_install"
      },
      {
        "id": "tool",
        "name": "tool",
        "version": null,
        "source": "manual",
        "install_command": null,
        "action": "no_install_command"
      }
    ],
    "sections": [
      {
        "section": "packages",
        "enabled": true,
        "reason": "",
        "item_count": 1
      },
      {
        "section": "extensions",
        "enabled": true,
        "reason": "",
        "item_count": 0
      },
      {
        "section": "git",
        "enabled": false,
        "reason": "disabled by config",
        "item_count": 0
      },
      {
        "section": "env",
        "enabled": true,
        "reason": "",
        "item_count": 0
      },
      {
        "section": "path",
        "enabled": true,
        "reason": "",
        "item_count": 0
      },
      {
        "section": "terminal",
        "enabled": true,
        "reason": "",
        "item_count": 0
      },
      {
        "section": "ps-profile",
        "enabled": true,
        "reason": "",
        "item_count": 0
      },
      {
        "section": "vscode-settings",
        "enabled": true,
        "reason": "",
        "item_count": 0
      }
    ],
    "missing_managers": [
      "chocolatey"
    ]
  },
)J";

// Seven counter blocks in report order, each ending in a comma. The keys differ from the section
// names: "environment" and "ps_profile" here, against "env" and "ps-profile" in the plan.
std::string zero_sections() {
    std::string out;
    for (const char* key : {"extensions", "git", "environment", "path", "terminal", "ps_profile", "vscode_settings"}) {
        out += std::string("  \"") + key +
               "\": {\n    \"attempted\": 0,\n    \"succeeded\": 0,\n    \"failed\": 0,\n    \"errors\": []\n  },\n";
    }
    return out;
}

TEST(ReportJson, DryRun) {
    // A dry run stamps the time with a numeric +00:00 offset. The stamp is then overwritten so
    // that the comparison is exact.
    RestoreReport report = dry_run_report(small_plan(), std::nullopt);
    EXPECT_TRUE(report.timestamp.ends_with("+00:00")) << report.timestamp;
    report.timestamp = "2026-01-02T03:04:05.123+00:00";
    EXPECT_EQ(restore_report_to_json(report), std::string("{\n  \"timestamp\": \"2026-01-02T03:04:05.123+00:00\",\n"
                                                          "  \"snapshot\": null,\n  \"applied\": false,\n") +
                                                  k_plan_json + "  \"packages\": [],\n" + zero_sections() +
                                                  "  \"manual\": [],\n  \"bootstrapped_managers\": []\n}");
}

TEST(ReportJson, Applied) {
    RestoreReport report;
    report.timestamp = "2026-01-02T03:04:05+00:00";
    report.snapshot = "prod";
    report.applied = true;
    report.plan = small_plan();
    // A skipped outcome adds its reason. The failed one has an empty reason, which is left out,
    // and adds code and detail instead.
    report.packages = {
        {"Git.Git", "Git", "2.44.0", K::winget, "winget install --id Git.Git", OutcomeKind::installed},
        {"a", "a", std::nullopt, K::npm, std::nullopt, OutcomeKind::skipped, "excluded by --exclude"},
        {"b", "b", "1", K::chocolatey, "choco install b -y", OutcomeKind::failed, "", 1603, "boom"},
    };
    // Fields in order: attempted, succeeded, failed, errors.
    report.git = {2, 1, 1, {"user.x: failed"}};
    // Manual rows end in reason and hint. A nullopt hint is written as null.
    report.manual = {{"b", "b", "1", K::chocolatey, "install failed (exit 1603): boom", "choco install b -y"},
                     {"c", "c", std::nullopt, K::go, "package manager `go` is not installed", std::nullopt}};
    report.bootstrapped_managers = {"pnpm", "pipx (restart shell)"};
    const std::string json = restore_report_to_json(report);
    const std::string packages = R"J(  "packages": [
    {
      "id": "Git.Git",
      "name": "Git",
      "version": "2.44.0",
      "source": "winget",
      "install_command": "winget install --id Git.Git",
      "outcome": "installed"
    },
    {
      "id": "a",
      "name": "a",
      "version": null,
      "source": "npm",
      "install_command": null,
      "outcome": "skipped",
      "reason": "excluded by --exclude"
    },
    {
      "id": "b",
      "name": "b",
      "version": "1",
      "source": "chocolatey",
      "install_command": "choco install b -y",
      "outcome": "failed",
      "code": 1603,
      "detail": "boom"
    }
  ],
  "extensions": {
    "attempted": 0,
    "succeeded": 0,
    "failed": 0,
    "errors": []
  },
  "git": {
    "attempted": 2,
    "succeeded": 1,
    "failed": 1,
    "errors": [
      "user.x: failed"
    ]
  },
)J";
    const std::string tail = R"J(  "manual": [
    {
      "id": "b",
      "name": "b",
      "version": "1",
      "source": "chocolatey",
      "reason": "install failed (exit 1603): boom",
      "hint": "choco install b -y"
    },
    {
      "id": "c",
      "name": "c",
      "version": null,
      "source": "go",
      "reason": "package manager `go` is not installed",
      "hint": null
    }
  ],
  "bootstrapped_managers": [
    "pnpm",
    "pipx (restart shell)"
  ]
})J";
    const std::string head = std::string("{\n  \"timestamp\": \"2026-01-02T03:04:05+00:00\",\n  \"snapshot\": \"prod\",\n"
                                         "  \"applied\": true,\n") +
                             k_plan_json;
    // The head and packages are matched as a prefix and the tail as a suffix. The counter blocks
    // after git are not compared here.
    ASSERT_TRUE(json.starts_with(head + packages)) << json;
    EXPECT_TRUE(json.ends_with(tail)) << json;
    EXPECT_TRUE(report_has_failures(report));
    // Without the failed package the git block's failed count still reports failures.
    report.packages.pop_back();
    EXPECT_TRUE(report_has_failures(report));  // the git section
    // The git errors list still holds one message here, yet with no failed counts the report has
    // no failures.
    report.git.failed = 0;
    EXPECT_FALSE(report_has_failures(report));
}

}  // namespace
}  // namespace velk::restore_service
