#include "commands/activate.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/error_chain.hpp"
#include "support/test_support.hpp"
#include "ui/streams.hpp"

namespace velk::commands {
namespace {

using asgard::ActivationReport;

std::string rendered(const ActivationReport& report) {
    ui::TestStreams streams;
    render_activation_report(report);
    return streams.out();
}

const std::string k_rule = [] {
    std::string rule;
    for (int i = 0; i < 54; ++i) rule += "─";
    return rule;
}();

TEST(ActivationReport, TextSections) {
    ActivationReport report{"work",
                            {"vscode: C:\\w.code-workspace", "app: Terminal", "url: Docs (https://d)", "other"},
                            {{"app: Ghost", "failed to launch app `Ghost`"}},
                            {"Terminal (pid)"},
                            {{"Editor", "window not found after 30s"}}};
    EXPECT_EQ(rendered(report), "\n"
                                "  ✓  realm work bound\n"
                                "  " + k_rule + "\n"
                                "  ·  ⚒ warriors  (2)\n"
                                "      → Terminal\n"
                                "      → other\n"
                                "  ·  ⌒ ravens    (1)\n"
                                "      → Docs (https://d)\n"
                                "  ·  ◇ vscode    (1)\n"
                                "      → C:\\w.code-workspace\n"
                                "  ·  ⊞ layouts   (1)\n"
                                "      → Terminal (pid)\n"
                                "\n"
                                "  ✗  shattered    (2)\n"
                                "      ✗ app: Ghost — failed to launch app `Ghost`\n"
                                "      ✗ layout: Editor — window not found after 30s\n"
                                "\n");
}

TEST(ActivationReport, QuietAndOnlyFailed) {
    EXPECT_EQ(rendered(ActivationReport{"calm"}),
              "\n  ✓  realm calm bound\n  " + k_rule +
                  "\n  ·  the realm is bound, but quiet — no warriors, ravens, or workspace declared\n\n");
    ActivationReport failed{"x", {}, {{"url: a (b)", "failed to open URL `b`"}}};
    EXPECT_EQ(rendered(failed), "\n  ✓  realm x bound\n  " + k_rule +
                                    "\n\n  ✗  shattered    (1)\n      ✗ url: a (b) — failed to open URL `b`\n\n");
}

TEST(ActivationReport, JsonHasSortedKeysAndEmptyArrays) {
    EXPECT_EQ(activation_report_json(ActivationReport{"work"}),
              "{\n  \"failed\": [],\n  \"layout_applied\": [],\n  \"layout_failed\": [],\n"
              "  \"profile\": \"work\",\n  \"started\": []\n}\n");
    ActivationReport report{"w", {"app: a"}, {{"app: b", "e"}}, {"a (pid)"}, {}};
    EXPECT_EQ(activation_report_json(report),
              "{\n  \"failed\": [\n    {\n      \"error\": \"e\",\n      \"target\": \"app: b\"\n    }\n  ],\n"
              "  \"layout_applied\": [\n    \"a (pid)\"\n  ],\n  \"layout_failed\": [],\n"
              "  \"profile\": \"w\",\n  \"started\": [\n    \"app: a\"\n  ]\n}\n");
}

TEST(ActivateCommand, SelectorWordAndNoNameStayUnavailable) {
    test::TempDir dir;
    for (std::optional<std::string> name : {std::optional<std::string>{}, std::optional<std::string>{"ASGARD"},
                                            std::optional<std::string>{"Asgard"}}) {
        EXPECT_THAT(test::chain_of([&] { CommandContext ctx; ctx.velk_dir = dir.path(); run_activate_command(ctx, {name, false, false}); }),
                    ::testing::ElementsAre("`velk activate` is not available in this build yet"));
    }
}

}  // namespace
}  // namespace velk::commands
