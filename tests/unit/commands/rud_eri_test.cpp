/*
 * Tests the status view: gather_all_eye turns the config and vault documents into observer rows
 * and loaded parts, and draw_all_eye and all_eye_report render that state. An optional callback
 * reports whether a token key is stored, and a null callback means no key is checked.
 * handle_all_eye_key updates a help flag and says whether to leave. Frames and reports are
 * compared with fixture text files.
 */
#include "commands/rud_eri.hpp"

#include <gtest/gtest.h>

#include "services/storage.hpp"
#include "unit/commands/vault_fixture.hpp"
#include "support/test_support.hpp"
#include "ui/streams.hpp"
#include "utils/time.hpp"
#include "utils/uuid.hpp"

namespace velk::commands {
namespace {

using test::TempDir;
using ui::KeyCode;
using ui::KeyEvent;
using ui::KeyKind;

TEST(AllEyeGather, ObserverRows) {
    TempDir vault;
    CommandContext ctx{VelkConfig::defaults(), vault.path()};
    // With an empty vault and no token check there are four rows, all Warn, and no token row. No
    // snapshot document is loaded.
    AllEyeState empty = gather_all_eye(ctx, nullptr);
    using enum ObserverLevel;
    EXPECT_EQ(empty.observers, (std::vector<ObserverRow>{{Warn, "none — run `velk snapshot`", "Snapshot of the realm"},
                                                         {Warn, "not configured", "Durazer (GitHub)"},
                                                         {Warn, "not connected — run `velk login`", "Velk Platform"},
                                                         {Warn, "empty", "Package inventory"}}));
    EXPECT_FALSE(empty.machine || empty.packages || empty.vscode || empty.git);

    fill_vault(vault.path());
    ctx.config.github.repository_url = "https://github.com/astrid/vault";
    ctx.config.github.token_key = "velk-github";
    ctx.config.platform.url = "https://velk.example.com";  // without its token key: not connected
    std::vector<std::string> asked;
    // With GitHub configured, the callback is asked only for GitHub's token key. A false answer
    // adds a Bad "token missing" row as the fourth row. The platform still shows not connected
    // because it has no token key.
    AllEyeState missing = gather_all_eye(ctx, [&](const std::string& key) {
        asked.push_back(key);
        return false;
    });
    EXPECT_EQ(asked, std::vector<std::string>{"velk-github"});
    EXPECT_EQ(missing.observers, (std::vector<ObserverRow>{{Good, "captured", "Snapshot of the realm"},
                                                           {Good, "configured", "Durazer (GitHub)"},
                                                           {Warn, "not connected — run `velk login`", "Velk Platform"},
                                                           {Bad, "token missing", "Rune of authority"},
                                                           {Good, "2 package(s)", "Package inventory"}}));
    ctx.config.platform.token_key = "velk-platform";
    ctx.config.platform.upload_on_snapshot = true;
    // A callback that throws is treated like a missing token rather than passing the exception on.
    // upload_on_snapshot changes the platform value to "auto-upload".
    AllEyeState sealed = gather_all_eye(ctx, [](const std::string&) -> bool { throw std::runtime_error("locked"); });
    EXPECT_EQ(sealed.observers[2], (ObserverRow{Good, "connected · auto-upload", "Velk Platform"}));
    EXPECT_EQ(sealed.observers[3], (ObserverRow{Bad, "token missing", "Rune of authority"}));
    ctx.config.platform.upload_on_snapshot = false;
    EXPECT_EQ(gather_all_eye(ctx, [](const std::string&) { return true; }).observers[3],
              (ObserverRow{Good, "token sealed in vault", "Rune of authority"}));
    // A null callback skips the token check but does not change the platform row, which reads
    // "manual push" once upload is off.
    EXPECT_EQ(gather_all_eye(ctx, nullptr).observers[2].value, "connected · manual push");

    // A document that does not read is absent, silently.
    test::write_text(vault.path() / "packages.json", "{ broken");
    AllEyeState broken = gather_all_eye(ctx, nullptr);
    EXPECT_FALSE(broken.packages);
    EXPECT_TRUE(broken.machine);
}

// Each case feeds keys in order, starting with help closed. The cases show that the help view
// changes what a key does: uppercase Q and interrupt only close it, while lowercase q leaves with
// help still open, and key releases are ignored.
TEST(AllEyeKeys, HelpToggleAndLeave) {
    struct Case {
        std::vector<KeyEvent> keys;
        bool help;
        bool leaves;
    };
    auto press = [](ui::Key k) { return KeyEvent{k, KeyKind::press}; };
    const Case cases[] = {
        {{press(ui::char_key('?'))}, true, false},
        {{press(ui::key(KeyCode::f1))}, true, false},
        {{press(ui::char_key('?')), press(ui::key(KeyCode::f1))}, false, false},
        {{press(ui::char_key('?')), press(ui::char_key('Q'))}, false, false},  // "Q" only closes the help
        {{press(ui::char_key('?')), KeyEvent{ui::char_key('?'), KeyKind::release}}, true, false},
        {{press(ui::char_key('?')), press(ui::key(KeyCode::interrupt))}, false, false},  // Ctrl+C leaves no view
        {{press(ui::char_key('?')), press(ui::char_key('q'))}, true, true},
        {{press(ui::key(KeyCode::escape))}, false, true},
    };
    for (const Case& c : cases) {
        bool help = false, left = false;
        // left is overwritten on every key, so only the last key's action counts.
        for (const KeyEvent& k : c.keys) left = handle_all_eye_key(help, k) == AllEyeAction::leave;
        EXPECT_EQ(help, c.help);
        EXPECT_EQ(left, c.leaves);
    }
}

TEST(AllEyeFrame, EmptyVault) {
    TempDir vault;
    CommandContext ctx{VelkConfig::defaults(), "/vault"};
    AllEyeState s = gather_all_eye(ctx, nullptr);
    // The buffer is 100 columns by 30 rows. It is drawn at animation frame 0 with help closed, so
    // the text is deterministic.
    ui::tui::Buffer buf({0, 0, 100, 30});
    draw_all_eye(buf, s, 0, false);
    EXPECT_EQ(buf.text(), test::read_text(std::filesystem::path(VELK_SOURCE_DIR) / "tests/unit/commands/fixtures/rud_eri_empty.txt"));
}

TEST(AllEyeFrame, FullVaultStylesAndAnimation) {
    TempDir vault;
    fill_vault(vault.path());
    CommandContext ctx{VelkConfig::defaults(), vault.path()};
    ctx.config.github.repository_url = "https://github.com/astrid/vault";
    AllEyeState s = gather_all_eye(ctx, nullptr);
    // The vault path is replaced so the fixture text does not depend on the temporary folder's
    // location.
    s.vault = "/vault";
    ui::tui::Buffer buf({0, 0, 100, 40});
    draw_all_eye(buf, s, 56, false);  // eye phase 14, ravens odd
    std::string text = buf.text();
    EXPECT_EQ(text, test::read_text(std::filesystem::path(VELK_SOURCE_DIR) / "tests/unit/commands/fixtures/rud_eri_full.txt"));
    // Observer levels in their colours.
    auto find_cell = [&](const std::string& needle) {
        auto lines = buf.lines();
        for (int y = 0; y < static_cast<int>(lines.size()); ++y) {
            std::size_t at = lines[y].find(needle);
            if (at == std::string::npos) continue;
            int x = 0;
            for (std::size_t bytes = 0; bytes < at; ++x) bytes += buf.at(x, y).symbol.size();
            return std::pair{x, y};
        }
        return std::pair{-1, -1};
    };
    auto [gx, gy] = find_cell("✓ Snapshot");
    ASSERT_GE(gx, 0);
    // On a Good row the glyph is green and bold, and the label two cells to its right is white.
    EXPECT_EQ(buf.at(gx, gy).style.fg, ui::Color::green);  // the glyph
    EXPECT_TRUE(buf.at(gx, gy).style.bold);
    EXPECT_EQ(buf.at(gx + 2, gy).style.fg, ui::Color::white);  // the label
    // On a Warn row both the glyph and the value, 20 cells further on, are yellow, and the value
    // is not bold.
    auto [wx, wy] = find_cell("! Velk");
    ASSERT_GE(wx, 0);
    EXPECT_EQ(buf.at(wx, wy).style.fg, ui::Color::yellow);
    EXPECT_EQ(buf.at(wx + 20, wy).style.fg, ui::Color::yellow);  // the value
    EXPECT_FALSE(buf.at(wx + 20, wy).style.bold);
    // The gauge: 2 of 3 lit is 66 %, filled in violet.
    auto [lx, ly] = find_cell("2/3 forges lit");
    ASSERT_GE(lx, 0);
    // The cell two columns left of the gauge label must carry an RGB colour, either foreground or
    // background.
    EXPECT_TRUE(buf.at(lx - 2, ly).style.bg_rgb.has_value() || buf.at(lx - 2, ly).style.fg_rgb.has_value());

    ui::tui::Buffer help({0, 0, 100, 40});
    // The same state drawn with help open shows the key bindings scroll instead.
    draw_all_eye(help, s, 0, true);
    std::string shown = help.text();
    EXPECT_NE(shown.find("scroll of bindings"), std::string::npos);
    EXPECT_NE(shown.find("        ?  /  F1   toggle this scroll"), std::string::npos);
    EXPECT_NE(shown.find("       Q  /  Esc   leave the high seat"), std::string::npos);
}

TEST(AllEyeReport, EmptyAndFull) {
    TempDir vault;
    CommandContext ctx{VelkConfig::defaults(), vault.path()};
    AllEyeState empty = gather_all_eye(ctx, nullptr);
    // The vault path is overwritten before each report so the fixtures compare equal on any
    // machine.
    empty.vault = "/vault";
    EXPECT_EQ(all_eye_report(empty), test::read_text(std::filesystem::path(VELK_SOURCE_DIR) / "tests/unit/commands/fixtures/rud_eri_report_empty.txt"));
    fill_vault(vault.path());
    AllEyeState full = gather_all_eye(ctx, nullptr);
    full.vault = "/vault";
    EXPECT_EQ(all_eye_report(full), test::read_text(std::filesystem::path(VELK_SOURCE_DIR) / "tests/unit/commands/fixtures/rud_eri_report_full.txt"));
}

}  // namespace
}  // namespace velk::commands
