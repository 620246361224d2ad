/*
 * Tests the interactive prompt pieces without a terminal. Widgets receive Key values one at a time
 * through drive and return a result once they accept; frame renders their current lines and
 * summary renders the line left after answering. accept_text holds the rule for what a text answer
 * becomes, and fuzzy_score ranks filter matches. ScriptedPrompter replays queued answers in order
 * under the same rules and records each prompt it was asked. It throws Error for an answer of the
 * wrong kind, an index out of range, a scripted failure or an empty script.
 */
#include "ui/prompt.hpp"

#include <gtest/gtest.h>

namespace velk::ui {
namespace {

using widgets::Area;

// Feeds keys to a widget until it answers; none when the keys run out first.
template <class W>
std::optional<typename W::Result> drive(W& widget, const std::vector<Key>& keys) {
    // Stops at the first key that yields a result, so the keys after it are never delivered.
    for (const Key& k : keys) {
        if (auto r = widget.on_key(k)) return r;
    }
    return std::nullopt;
}

// The keys of typing `text`, then `then`.
std::vector<Key> typed(std::u32string_view text, const std::vector<Key>& then = {}) {
    // Each code point becomes one character key, so "ó" is a single key.
    std::vector<Key> keys;
    for (char32_t c : text) keys.push_back(char_key(c));
    keys.insert(keys.end(), then.begin(), then.end());
    return keys;
}

const Key k_enter = key(KeyCode::enter);
const Key k_up = key(KeyCode::up);
const Key k_down = key(KeyCode::down);
const Key k_space = char_key(' ');

TEST(AcceptText, Rules) {
    // Typed text wins. An empty answer takes the default. With no default, an empty answer stands
    // only when empty is allowed; otherwise the result is none and the question is asked again.
    // Whitespace is not trimmed.
    EXPECT_EQ(accept_text("x", {"p", "d", false}), "x");
    EXPECT_EQ(accept_text("", {"p", "d", false}), "d");
    EXPECT_EQ(accept_text("", {"p", std::nullopt, true}), "");
    EXPECT_EQ(accept_text("", {"p", std::nullopt, false}), std::nullopt);
    EXPECT_EQ(accept_text("  ", {"p", std::nullopt, false}), "  ");  // kept as typed
}

TEST(Widgets, ConfirmAnswersAndDefaults) {
    widgets::Confirm yes("Continue?", true);
    // The capital letter marks the default that Enter picks. An unrelated key such as "x" gives no
    // answer, so the Enter after it still yields the default true.
    EXPECT_EQ(yes.frame({}).lines, std::vector<std::string>{"Continue? [Y/n] "});
    EXPECT_EQ(drive(yes, {char_key('x'), k_enter}), true);
    widgets::Confirm no("Install?", false);
    EXPECT_EQ(no.frame({}).lines, std::vector<std::string>{"Install? [y/N] "});
    EXPECT_EQ(drive(no, {k_enter}), false);
    // "Y" answers at once, without Enter.
    EXPECT_EQ(drive(no, {char_key('Y')}), true);
    EXPECT_EQ(no.summary(true), "Install? yes");
}

TEST(Widgets, SelectStartsOnItemAndWraps) {
    std::vector<std::string> items{"normal", "minimized", "maximized"};
    widgets::Select select("  window state", items, 1);
    // The title line gets a colon and the cursor item a "> " marker. Starting at index 1 puts the
    // cursor on "minimized".
    EXPECT_EQ(select.frame({}).lines,
              (std::vector<std::string>{"  window state:", "  normal", "> minimized", "  maximized"}));
    // Escape does not end a Select. Two downs from index 1 wrap past the end to index 0, and up
    // from index 0 wraps to the last item.
    EXPECT_EQ(drive(select, {key(KeyCode::escape), k_down, k_down, k_enter}), 0u);
    widgets::Select from_top("pick", items, 0);
    EXPECT_EQ(drive(from_top, {k_up, k_enter}), 2u);
}

TEST(Widgets, SelectPagesLongLists) {
    std::vector<std::string> items;
    for (int i = 0; i < 30; ++i) items.push_back("item " + std::to_string(i));
    widgets::Select select("pick", items, 25);
    Area area{40, 10};  // 8 rows for items
    // With 30 items and the cursor on 25, the frame holds the title and items 24 to 29, with the
    // cursor on its third line.
    auto lines = select.frame(area).lines;
    ASSERT_EQ(lines.size(), 7u);  // items 24..29
    EXPECT_EQ(lines[1], "  item 24");
    EXPECT_EQ(lines[2], "> item 25");
}

TEST(Widgets, MultiSelectTogglesAndConfirms) {
    std::vector<std::string> items{"packages (3)", "extensions (0)", "git (2)"};
    widgets::MultiSelect multi("Sections to restore (space toggles, enter confirms)", items, {true, false, true});
    EXPECT_EQ(multi.frame({}).lines[1], "> [x] packages (3)");
    EXPECT_EQ(multi.frame({}).lines[2], "  [ ] extensions (0)");
    // Space toggles the item under the cursor: item 0 goes from on to off and item 1 from off to
    // on. The result lists the checked indices in ascending order.
    auto chosen = drive(multi, {k_space, k_down, k_space, k_enter});
    EXPECT_EQ(chosen, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(multi.summary(*chosen), "Sections to restore (space toggles, enter confirms): extensions (0), git (2)");
    // An empty preselection leaves every item unchecked, so Enter alone gives an empty list.
    widgets::MultiSelect none("Package managers to restore from", items, {});
    EXPECT_EQ(drive(none, {k_enter}), std::vector<std::size_t>{});
}

TEST(Widgets, FuzzySelectFiltersAndEscapes) {
    std::vector<std::string> items{"Visual Studio Code", "Windows Terminal", "Notepad", "Steam"};
    widgets::FuzzySelect fuzzy("  Search apps", items);
    // The result nests two optionals: the outer one says whether the widget answered, the inner
    // one holds the chosen index or none. "term" picks Windows Terminal, index 1.
    EXPECT_EQ(drive(fuzzy, typed(U"term", {k_enter})),
              std::optional<std::optional<std::size_t>>(1u));
    widgets::FuzzySelect escape("  Search apps", items);
    // "zz" matches nothing, and the answer is an empty choice.
    EXPECT_EQ(drive(escape, typed(U"zz", {k_enter, key(KeyCode::escape)})),
              std::optional<std::optional<std::size_t>>(std::in_place, std::nullopt));
    widgets::FuzzySelect backspace("  Search apps", items);
    // Backspace removes the "x", so "vs" picks Visual Studio Code, index 0.
    EXPECT_EQ(drive(backspace, typed(U"vsx", {key(KeyCode::backspace), k_enter})), std::optional<std::optional<std::size_t>>(0u));
}

TEST(FuzzyScore, PrefersWordStartsAndRuns) {
    // No score means no match. An empty query matches anything, and letter case is ignored.
    // Letters on a word start ("Code") outscore letters spread across words, and a match at the
    // very start of the text outscores one on a later word.
    EXPECT_FALSE(fuzzy_score("xyz", "Notepad"));
    EXPECT_TRUE(fuzzy_score("", "Notepad"));
    EXPECT_TRUE(fuzzy_score("NTPD", "notepad"));
    EXPECT_GT(*fuzzy_score("code", "Visual Studio Code"), *fuzzy_score("code", "Cobol Debugger"));
    EXPECT_GT(*fuzzy_score("st", "Steam"), *fuzzy_score("st", "Visual Studio Code"));
}

TEST(Widgets, TextAsksAgainOnEmpty) {
    // The second argument false means visible input. Without a default and without allow_empty,
    // Enter on an empty field gives no answer.
    widgets::Text name({"Realm name", std::nullopt, false}, false);
    EXPECT_EQ(drive(name, {k_enter}), std::nullopt);
    // Backspace removes one whole character, leaving "ódi".
    EXPECT_EQ(drive(name, typed(U"ódin", {key(KeyCode::backspace), k_enter})), "ódi");
    widgets::Text branch({"Branch", "main", false}, false);
    EXPECT_EQ(branch.frame({}).lines[0], "Branch [main]: ");
    EXPECT_EQ(drive(branch, {k_enter}), "main");
    // true hides the input: the frame never shows what was typed, and the summary shows a
    // placeholder instead of the answer.
    widgets::Text secret({"GitHub token", std::nullopt, false}, true);
    EXPECT_EQ(drive(secret, typed(U"abc")), std::nullopt);
    EXPECT_EQ(secret.frame({}).lines[0], "GitHub token: ");  // never echoed
    EXPECT_EQ(secret.summary("abc"), "GitHub token: [hidden]");
}

// Names from files and other programs reach the prompts: a control character
// in them must show, never clear the screen or colour it.
TEST(Widgets, DataIsShownEscaped) {
    // A screen-clearing escape sequence inside an item. Every display must show its ESC byte as
    // the four characters \x1b.
    const std::string bad = "bad\x1b[2Jname";
    const std::string seen = "bad\\x1b[2Jname";
    const std::vector<std::string> items{bad, "plain"};

    widgets::Select select("Which startup app to remove?", items, 0);
    EXPECT_EQ(select.frame({}).lines[1], "> " + seen);
    EXPECT_EQ(select.summary(0), "Which startup app to remove? " + seen);

    widgets::MultiSelect multi("pick", items, {true, false});
    EXPECT_EQ(multi.frame({}).lines[1], "> [x] " + seen);
    EXPECT_EQ(multi.summary({0, 1}), "pick: " + seen + ", plain");

    widgets::FuzzySelect fuzzy("  Search apps", items);
    EXPECT_EQ(fuzzy.frame({}).lines[1], "> " + seen);
    EXPECT_EQ(fuzzy.summary(std::optional<std::size_t>(0)), "  Search apps: " + seen);

    widgets::Text text({"Description", "red \x1b[31mALERT", true}, false);
    EXPECT_EQ(text.frame({}).lines[0], "Description [red \\x1b[31mALERT]: ");
    EXPECT_EQ(drive(text, {k_enter}), "red \x1b[31mALERT");  // the answer itself is kept
    EXPECT_EQ(text.summary("red \x1b[31mALERT"), "Description: red \\x1b[31mALERT");
}

TEST(ScriptedPrompter, AnswersInOrderWithTheSameRules) {
    ScriptedPrompter p;
    // Each answer is taken by the next prompt in order. An empty text answer goes through
    // accept_text: with default "main" it becomes main, and with no default the question is asked
    // again and takes the next scripted answer, "odin".
    p.answer_confirm(false).answer_text("").answer_text("").answer_text("odin").answer_multi({2, 0}).answer_fuzzy(
        std::nullopt);
    EXPECT_FALSE(p.confirm("Execute this plan?", true));
    EXPECT_EQ(p.text({"Branch", "main", false}), "main");
    EXPECT_EQ(p.text({"Realm name", std::nullopt, false}), "odin");  // "" asked again
    // The scripted indices {2, 0} come back sorted.
    EXPECT_EQ(p.multi_select("Sections", {"a", "b", "c"}, {}), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(p.fuzzy_select("Search apps", {"x"}), std::nullopt);
    EXPECT_TRUE(p.exhausted());
    // asked holds one entry per question, repeats included, so "Realm name" appears twice.
    EXPECT_EQ(p.asked(), (std::vector<std::string>{"Execute this plan?", "Branch", "Realm name", "Realm name",
                                                   "Sections", "Search apps"}));
}

TEST(ScriptedPrompter, RecordsWhatEachPromptOffered) {
    ScriptedPrompter p;
    p.answer_confirm(true).answer_select(0).answer_multi({}).answer_text("").answer_hidden("t");
    p.confirm("Install scoop now?", false);
    p.select("  window state", {"normal", "minimized"}, 1);
    p.multi_select("Sections", {"packages (3)", "git (0)"}, {true, false});
    p.text({"Description (optional)", std::nullopt, true});
    p.hidden("GitHub token");
    // prompts keeps what each prompt offered: its kind, default, items, start index, preselection
    // and empty rule.
    const auto& asked = p.prompts();
    ASSERT_EQ(asked.size(), 5u);
    EXPECT_EQ(asked[0].kind, "yes/no");
    EXPECT_EQ(asked[0].default_yes, false);
    EXPECT_EQ(asked[1].items, (std::vector<std::string>{"normal", "minimized"}));
    EXPECT_EQ(asked[1].start, 1u);
    EXPECT_EQ(asked[2].preselected, (std::vector<bool>{true, false}));
    EXPECT_TRUE(asked[3].allow_empty);
    EXPECT_EQ(asked[3].default_value, std::nullopt);
    EXPECT_EQ(asked[4].kind, "hidden");
}

TEST(ScriptedPrompter, MismatchesAndFailuresAreErrors) {
    ScriptedPrompter p;
    p.answer_select(5).answer_confirm(true).fail_with("not a terminal");
    // Index 5 is out of range for one item, and the rejected answer is still used up. The next
    // answer is a yes/no, which cannot answer a text prompt. fail_with makes the hidden prompt
    // throw Error with the given message, and after that the script is empty.
    EXPECT_THROW(p.select("pick", {"a"}, 0), Error);  // out of range
    EXPECT_THROW(p.text({"name"}), Error);             // a yes/no answer for a text prompt
    try {
        p.hidden("token");
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "not a terminal");
    }
    EXPECT_THROW(p.confirm("more?", true), Error);  // the script ran out
}

}  // namespace
}  // namespace velk::ui
