/*
 * Drives the interactive profile editor with scripted answers and checks what it shows, what it
 * asks and what it writes. EditorKit bundles a temporary directory, a ScriptedPrompter, scripted
 * windows and an app cache. Its edit runs edit_profile on one profile folder, requires that every
 * scripted answer was used, then reloads the saved profile. A main-menu choice is given as an
 * index from Menu, followed by the answers its sub-prompts need, and each script ends with save or
 * cancel. Results are checked through the file on disk, the reloaded Profile, the printed card and
 * notices, and the prompts recorded by the prompter.
 */
#include "commands/profile_editor.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "asgard/store.hpp"
#include "support/scripted_windows.hpp"
#include "support/test_support.hpp"
#include "ui/streams.hpp"

namespace velk::commands {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Indexes into the main menu in the order the editor lists it, so answer_select(save) picks "Save
// & exit" (9) and cancel picks "Cancel (discard changes)" (10).
enum Menu : std::size_t {
    add_app,
    add_url,
    add_variable,
    edit_description,
    set_workspace,
    edit_app,
    remove_app,
    remove_url,
    remove_variable,
    save,
    cancel,
};

// A profile that touches every section: two variables, an app with args, window and named layout,
// an app with a preset-and-monitor layout, a workspace, and one bare and one named URL. The
// no-change cases require the file to still equal this text byte for byte.
const std::string k_yaml =
    "name: work\n"
    "description: Day job\n"
    "env:\n  A: '1'\n  B: two\n"
    "startup_apps:\n"
    "  - name: code\n    command: code.exe\n    args: [--new-window, .]\n    window: maximized\n"
    "    layout: SnapLeft\n"
    "  - name: term\n    command: wt.exe\n    layout: {preset: Quadrant2, monitor: 2}\n"
    "vscode_workspace: C:\\src\\work.code-workspace\n"
    "browser_urls:\n  - https://github.com\n  - {name: Mail, url: 'https://mail.example.com'}\n";

struct EditorKit {
    test::TempDir dir;
    ui::ScriptedPrompter prompter;
    test::ScriptedWindows windows;
    asgard::StartAppCache cache;

    RealmIo io() { return RealmIo{prompter, windows, cache}; }
    std::filesystem::path root() const { return asgard::store::root_dir(dir.path()); }
    std::filesystem::path file(const std::string& folder) const { return asgard::store::profile_path(root(), folder); }
    void put(const std::string& folder, const std::string& yaml) { test::write_text(file(folder), yaml); }
    // Checking exhausted catches scripts that diverge from the editor's prompts: an unused answer
    // fails the test. The profile is reloaded from the same folder the editor was given.
    asgard::Profile edit(const std::string& folder = "work") {
        edit_profile(io(), dir.path(), folder);
        EXPECT_TRUE(prompter.exhausted());
        return asgard::store::load_profile(root(), folder);
    }
};

// The card uses a rule of 58 "─" characters. Each app line shows its command followed by its args,
// [max] or [min] for the window state, and the layout, either by name, as preset plus monitor, or
// as [bounds]. A URL without a name is labelled by its host, such as github.com.
TEST(ProfileEditor, Card) {
    const auto profile = asgard::parse_profile(k_yaml + "");
    std::string rule;
    for (int i = 0; i < 58; ++i) rule += "─";
    ui::TestStreams streams;
    EXPECT_EQ(profile_card(profile),
              "\n"
              "   ᚨ ASGARD   work\n"
              "  Day job\n"
              "  " + rule + "\n"
              "  ᚱ runes    2 variable(s)\n"
              "          A = 1\n"
              "          B = two\n"
              "\n"
              "  ⚒ warriors  2 item(s)\n"
              "           1.  code  code.exe --new-window .  [max]  [SnapLeft]\n"
              "           2.  term  wt.exe  [Quadrant2 monitor 2]\n"
              "\n"
              "  ⌒ ravens   2 item(s)\n"
              "           1.  github.com  https://github.com\n"
              "           2.  Mail  https://mail.example.com\n"
              "\n"
              "  ◇ vscode   C:\\src\\work.code-workspace\n"
              "  " + rule + "\n"
              "\n");
    // An empty profile shows "(none)" for every section instead of omitting it.
    const auto bare = profile_card(asgard::Profile{.name = "bare"});
    EXPECT_THAT(bare, HasSubstr("  ᚱ runes    (none)\n\n  ⚒ warriors  (none)\n\n  ⌒ ravens   (none)\n\n"
                                "  ◇ vscode   (none)\n"));
    EXPECT_THAT(bare, HasSubstr("   ᚨ ASGARD   bare\n  ─"));
    asgard::Profile bounds{.name = "b"};
    bounds.startup_apps.push_back({"x", "x.exe", {}, std::nullopt, asgard::WindowState::minimized,
                                   asgard::LayoutBounds{1, 2, 3, 4}});
    EXPECT_THAT(profile_card(bounds), HasSubstr("           1.  x  x.exe  [min]  [bounds]\n"));
}

// Each script ends with save, yet the file must stay exactly as it was and the editor must report
// "no changes". Adding C=3 and then removing index 2 takes C back out, because the variable list
// is then A, B, C. "oops" has no '=' and is rejected without adding anything.
TEST(ProfileEditor, NoChanges) {
    struct Case {
        const char* what;
        std::function<void(ui::ScriptedPrompter&)> script;
    } cases[] = {
        {"save at once", [](auto&) {}},
        {"a variable added and removed",
         [](auto& p) { p.answer_select(add_variable).answer_text("C=3").answer_select(remove_variable).answer_select(2); }},
        {"an empty description keeps the old one", [](auto& p) { p.answer_select(edit_description).answer_text(""); }},
        {"an app edited to what it was",
         [](auto& p) { p.answer_select(edit_app).answer_select(0).answer_select(2).answer_select(1); }},
        {"the remove choices start on (cancel)",
         [](auto& p) {
             // Each remove and edit picker has two entries here plus "(cancel)" at index 2, so
             // choosing 2 backs out without a change.
             p.answer_select(remove_app).answer_select(2).answer_select(remove_url).answer_select(2)
                 .answer_select(remove_variable).answer_select(2).answer_select(edit_app).answer_select(2);
         }},
        {"a malformed variable", [](auto& p) { p.answer_select(add_variable).answer_text("oops"); }},
    };
    for (const auto& c : cases) {
        EditorKit kit;
        kit.put("work", k_yaml);
        c.script(kit.prompter);
        kit.prompter.answer_select(save);
        ui::TestStreams streams;
        kit.edit();
        EXPECT_EQ(test::read_text(kit.file("work")), k_yaml) << c.what;
        EXPECT_TRUE(streams.out().ends_with("  ·  no changes\n")) << c.what;
    }
}

TEST(ProfileEditor, WhatTheMenusOffer) {
    EditorKit kit;
    kit.put("work", k_yaml);
    kit.prompter.answer_select(remove_app).answer_select(2).answer_select(remove_url).answer_select(2)
        .answer_select(remove_variable).answer_select(2).answer_select(edit_app).answer_select(2).answer_select(save);
    ui::TestStreams streams;
    kit.edit();
    const auto& asked = kit.prompter.prompts();
    // Nine prompts: five main menus (four actions and the final save) and one picker after each of
    // the four actions, so the pickers sit at the odd indices 1, 3, 5 and 7.
    ASSERT_EQ(asked.size(), 9u);
    EXPECT_EQ(asked[0].prompt, "What next?");
    EXPECT_EQ(asked[0].start, 0u);
    EXPECT_THAT(asked[0].items,
                ElementsAre("Add startup app", "Add browser URL", "Add environment variable", "Edit description",
                            "Set VS Code workspace", "Edit a startup app", "Remove a startup app",
                            "Remove a browser URL", "Remove an environment variable", "Save & exit",
                            "Cancel (discard changes)"));
    EXPECT_EQ(asked[1].prompt, "Which startup app to remove?");
    EXPECT_THAT(asked[1].items, ElementsAre("code (code.exe)", "term (wt.exe)", "(cancel)"));
    // The picker starts on index 2, the "(cancel)" entry, so pressing enter at once changes
    // nothing.
    EXPECT_EQ(asked[1].start, 2u);
    EXPECT_EQ(asked[3].prompt, "Which URL to remove?");
    EXPECT_THAT(asked[3].items, ElementsAre("github.com (https://github.com)", "Mail (https://mail.example.com)",
                                            "(cancel)"));
    EXPECT_EQ(asked[5].prompt, "Which env var to remove?");
    EXPECT_THAT(asked[5].items, ElementsAre("A", "B", "(cancel)"));
    EXPECT_EQ(asked[7].prompt, "Which startup app to edit?");
    EXPECT_EQ(asked[7].start, 2u);
    // Every pass clears the screen before its card.
    const std::string out = streams.out();
    std::size_t clears = 0;
    // Searching again from at + 1 counts each clear-screen sequence once. Five clears match the
    // five main-menu passes.
    for (auto at = out.find("\x1b[2J\x1b[H"); at != std::string::npos; at = out.find("\x1b[2J\x1b[H", at + 1)) {
        ++clears;
    }
    EXPECT_EQ(clears, 5u);
}

// Traced: "  C =  x=y " is split at its first '=', with the key trimmed to C and the value "  x=y
// " kept as typed. "A=one" replaces A's value. Index 1 of A, B, C removes B. The description keeps
// its spaces, and a blank workspace clears it. After code is removed, index 0 is term. With Mail
// removed, the new URL is named rust-lang.org.
TEST(ProfileEditor, ChangesAreSaved) {
    EditorKit kit;
    kit.put("work", k_yaml);
    kit.prompter.answer_select(add_variable).answer_text("  C =  x=y ")
        .answer_select(add_variable).answer_text("A=one")
        .answer_select(remove_variable).answer_select(1)
        .answer_select(edit_description).answer_text(" New words ")
        .answer_select(set_workspace).answer_text("  ")
        .answer_select(remove_app).answer_select(0)
        .answer_select(edit_app).answer_select(0).answer_select(1).answer_select(0)
        .answer_select(remove_url).answer_select(1)
        .answer_select(add_url).answer_text("https://www.rust-lang.org/learn").answer_text("")
        .answer_select(add_app).answer_select(1).answer_text("C:\\Tools\\app.exe").answer_text("").answer_text("")
        .answer_text("").answer_select(0).answer_select(0)
        .answer_select(save);
    ui::TestStreams streams;
    const auto saved = kit.edit();
    // term ends up minimized with no layout, and the added app is named "app" after its executable
    // path and has a normal window.
    asgard::Profile want{.name = "work",
                         .description = " New words ",
                         .env = {{"A", "one"}, {"C", "  x=y "}},
                         .startup_apps = {{"term", "wt.exe", {}, std::nullopt, asgard::WindowState::minimized,
                                           std::nullopt},
                                          {"app", "C:\\Tools\\app.exe", {}, std::nullopt,
                                           asgard::WindowState::normal, std::nullopt}},
                         .vscode_workspace = std::nullopt,
                         .browser_urls = {{"github.com", "https://github.com"},
                                          {"rust-lang.org", "https://www.rust-lang.org/learn"}}};
    EXPECT_EQ(saved, want);
    const std::string out = streams.out();
    EXPECT_THAT(out, HasSubstr("  ✓  removed B\n"));
    EXPECT_THAT(out, HasSubstr("  ✓  removed code (code.exe)\n"));
    EXPECT_THAT(out, HasSubstr("  Editing term (wt.exe)\n"));
    EXPECT_THAT(out, HasSubstr("  ✓  removed Mail (https://mail.example.com)\n"));
    EXPECT_TRUE(out.ends_with("  ✓  realm work saved\n"));
}

// On an empty profile, each picker-based action prints a notice and returns to the menu, which
// clears the screen again. "=1" is refused with the same message as a line without '='.
TEST(ProfileEditor, NoticesOfAnEmptyRealm) {
    EditorKit kit;
    kit.put("bare", "name: bare\n");
    kit.prompter.answer_select(edit_app).answer_select(remove_app).answer_select(remove_url)
        .answer_select(remove_variable).answer_select(add_variable).answer_text("=1").answer_select(save);
    ui::TestStreams streams;
    kit.edit("bare");
    const std::string out = streams.out();
    EXPECT_THAT(out, HasSubstr("\n· no startup apps to edit\n\x1b[2J"));
    EXPECT_THAT(out, HasSubstr("\n· no startup apps to remove\n\x1b[2J"));
    EXPECT_THAT(out, HasSubstr("\n· no URLs to remove\n\x1b[2J"));
    EXPECT_THAT(out, HasSubstr("\n· no env vars to remove\n\x1b[2J"));
    EXPECT_THAT(out, HasSubstr("\n! expected `KEY=VALUE`\n\x1b[2J"));
}

// Cancelling and an input failure both leave the file exactly as written. The failure's message
// reaches the caller unchanged, and the cancel path prints "discarded changes".
TEST(ProfileEditor, CancelAndFailuresLeaveTheFile) {
    for (bool fail : {false, true}) {
        EditorKit kit;
        kit.put("work", k_yaml);
        kit.prompter.answer_select(add_variable).answer_text("C=3").answer_select(set_workspace).answer_text("");
        if (fail) {
            kit.prompter.fail_with("input closed");
        } else {
            kit.prompter.answer_select(cancel);
        }
        ui::TestStreams streams;
        if (fail) {
            EXPECT_EQ(test::error_of([&] { edit_profile(kit.io(), kit.dir.path(), "work"); }), "input closed");
        } else {
            kit.edit();
            EXPECT_TRUE(streams.out().ends_with("\n· discarded changes\n"));
        }
        EXPECT_EQ(test::read_text(kit.file("work")), k_yaml);
    }
    EditorKit kit;
    // A missing profile fails before any prompt is shown.
    EXPECT_EQ(test::error_of([&] { edit_profile(kit.io(), kit.dir.path(), "ghost"); }), "profile `ghost` not found");
    EXPECT_TRUE(kit.prompter.asked().empty());
}

// A folder copied by hand keeps the name of the profile it came from: the
// editor still writes into the folder it was asked to edit.
TEST(ProfileEditor, WritesIntoTheFolderItEdits) {
    EditorKit kit;
    kit.put("work", k_yaml);
    kit.put("work2", "name: work\ndescription: copy\n");
    kit.prompter.answer_select(edit_description).answer_text("changed").answer_select(save);
    ui::TestStreams streams;
    const auto saved = kit.edit("work2");
    // The saved profile keeps the name "work" from the copied YAML, but it is written into work2.
    // The original work file stays untouched, and the card shows the copy's own description.
    EXPECT_EQ(saved, (asgard::Profile{.name = "work", .description = "changed"}));
    EXPECT_EQ(test::read_text(kit.file("work")), k_yaml);
    EXPECT_THAT(streams.out(), HasSubstr("   ᚨ ASGARD   work\n  copy\n"));
}

}  // namespace
}  // namespace velk::commands
