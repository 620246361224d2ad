/*
 * Drives the Asgard selector's key handler and its text truncation without a terminal. Each table
 * case copies a starting AsgardScreen and feeds its keys one by one to handle_asgard_key. The
 * handler changes the screen in place and may return an AsgardAction. The test then compares the
 * final selection, overlay and status, and the action returned for the last key. Keys before the
 * last must choose no action, so each case also shows that earlier keys only move the selection,
 * open overlays or set status.
 */
#include "commands/asgard_selector.hpp"

#include <gtest/gtest.h>

#include "utils/time.hpp"

namespace velk::commands {
namespace {

using Kind = AsgardAction::Kind;
using ui::char_key;
using ui::control_key;
using ui::key;
using ui::KeyCode;
using ui::KeyEvent;
using ui::KeyKind;

// Builds a press event; the one case about releases and repeats builds those events directly.
KeyEvent press(ui::Key k) { return {k, KeyKind::press}; }
// Character overload, so a case can write press('j') for a letter key.
KeyEvent press(char32_t c) { return press(char_key(c)); }

// The folder and the profile name differ only when name is given, which lets cases show that
// actions carry the folder. For example, realm("beta-copy", "beta") gives folder beta-copy with
// name beta.
LoadedProfile realm(std::string folder, std::string name = {}) {
    asgard::Profile p;
    p.name = name.empty() ? folder : std::move(name);
    return {std::move(folder), std::move(p)};
}

// Each case gets its own fresh copy, so selection and overlay state never carry over from one case
// to the next.
AsgardScreen three_realms() {
    AsgardScreen s;
    s.profiles = {realm("alpha"), realm("beta-copy", "beta"), realm("gamma")};
    return s;
}

TEST(AsgardKeys, Table) {
    struct Case {
        const char* what;
        AsgardScreen start;
        std::vector<KeyEvent> keys;
        std::size_t selected;
        AsgardOverlay overlay;
        std::optional<std::string> status;
        std::optional<AsgardAction> action;  // of the last key
    };
    // active holds the profile name beta, not the folder; only a screen with an active realm turns
    // x into Unbind.
    AsgardScreen bound = three_realms();
    bound.active = "beta";
    // Starts with the help open, to show that any key there only closes it and chooses nothing.
    AsgardScreen help = three_realms();
    help.overlay = AsgardOverlay::help;
    // No profiles: the selection stays at 0 and list actions do nothing, but New still works.
    const AsgardScreen empty;
    const auto none = AsgardOverlay::none;
    const auto confirm = AsgardOverlay::confirm_dissolve;
    // selected is an index into profiles, clamped at both ends: from 0, down, j, j gives 1, 2,
    // then stays at 2. After y the overlay still reads confirm_dissolve; the returned Dissolve
    // action is what ends the screen. A spared status, once set, survives later moves and
    // overlays.
    const Case cases[] = {
        {"down twice stops at the end", three_realms(), {press(key(KeyCode::down)), press('j'), press('j')}, 2, none, {}, {}},
        {"up stops at the top", three_realms(), {press('j'), press(key(KeyCode::up)), press('k')}, 0, none, {}, {}},
        {"end and home", three_realms(), {press(key(KeyCode::end))}, 2, none, {}, {}},
        {"G then g", three_realms(), {press('G'), press('g')}, 0, none, {}, {}},
        {"home key", three_realms(), {press('G'), press(key(KeyCode::home))}, 0, none, {}, {}},
        {"enter binds the folder, not the field", three_realms(), {press('j'), press(key(KeyCode::enter))}, 1, none, {},
         AsgardAction{Kind::Bind, "beta-copy"}},
        {"e edits the folder", three_realms(), {press('j'), press('E')}, 1, none, {}, AsgardAction{Kind::Edit, "beta-copy"}},
        {"n starts the wizard", three_realms(), {press('N')}, 0, none, {}, AsgardAction{Kind::New, ""}},
        {"q leaves", three_realms(), {press('q')}, 0, none, {}, AsgardAction{Kind::Quit, ""}},
        {"Q leaves", three_realms(), {press('Q')}, 0, none, {}, AsgardAction{Kind::Quit, ""}},
        {"Esc leaves", three_realms(), {press(key(KeyCode::escape))}, 0, none, {}, AsgardAction{Kind::Quit, ""}},
        {"Ctrl+Q leaves like q", three_realms(), {press(control_key('q'))}, 0, none, {}, AsgardAction{Kind::Quit, ""}},
        {"Ctrl+C does nothing", three_realms(), {press(key(KeyCode::interrupt))}, 0, none, {}, {}},
        {"x without a bound realm does nothing", three_realms(), {press('x')}, 0, none, {}, {}},
        {"x unbinds", bound, {press('X')}, 0, none, {}, AsgardAction{Kind::Unbind, ""}},
        {"other keys do nothing", three_realms(),
         {press('z'), press(key(KeyCode::tab)), press(key(KeyCode::left)), press(key(KeyCode::unknown))}, 0, none, {}, {}},
        {"releases and repeats are dropped", three_realms(), {{char_key('j'), KeyKind::release}, {char_key('q'), KeyKind::repeat}},
         0, none, {}, {}},
        {"? opens the help", three_realms(), {press('?')}, 0, AsgardOverlay::help, {}, {}},
        {"F1 opens the help", three_realms(), {press(key(KeyCode::f1))}, 0, AsgardOverlay::help, {}, {}},
        {"q in the help only closes it", help, {press('q')}, 0, none, {}, {}},
        {"j in the help only closes it", help, {press('j')}, 0, none, {}, {}},
        {"? closes the help", help, {press('?')}, 0, none, {}, {}},
        {"Ctrl+C closes the help", help, {press(key(KeyCode::interrupt))}, 0, none, {}, {}},
        {"d asks", three_realms(), {press('G'), press('d')}, 2, confirm, {}, {}},
        {"other keys leave the question open", three_realms(),
         {press('D'), press('q'), press(key(KeyCode::enter)), press('j'), press(key(KeyCode::interrupt))}, 0, confirm, {}, {}},
        {"y dissolves the folder", three_realms(), {press('j'), press('d'), press('y')}, 1, confirm, {},
         AsgardAction{Kind::Dissolve, "beta-copy"}},
        {"Y dissolves", three_realms(), {press('d'), press('Y')}, 0, confirm, {}, AsgardAction{Kind::Dissolve, "alpha"}},
        {"n spares", three_realms(), {press('d'), press('n')}, 0, none, "realm spared", {}},
        {"Esc spares", three_realms(), {press('d'), press(key(KeyCode::escape))}, 0, none, "realm spared", {}},
        {"the status stays", three_realms(), {press('d'), press('N'), press('j'), press('?'), press('x')}, 1, none,
         "realm spared", {}},
        {"empty list: Enter, e, d, End do nothing", empty,
         {press(key(KeyCode::enter)), press('e'), press('d'), press(key(KeyCode::end)), press('G'), press('j')}, 0, none, {},
         {}},
        {"empty list: n still forges", empty, {press('n')}, 0, none, {}, AsgardAction{Kind::New, ""}},
    };
    for (const Case& c : cases) {
        AsgardScreen s = c.start;
        std::optional<AsgardAction> action;
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            // s is changed in place, so selection and overlay build up across the keys of a case.
            action = handle_asgard_key(s, c.keys[i]);
            // An action before the last key would mean the sequence ended the selector early, and
            // the later keys would test nothing.
            if (i + 1 < c.keys.size()) {
                ASSERT_FALSE(action) << c.what << ": key " << i << " chose an action";
            }
        }
        // All four outcomes are checked in every case, so a key meant to do nothing must also
        // leave the overlay and status untouched.
        EXPECT_EQ(s.selected, c.selected) << c.what;
        EXPECT_EQ(s.overlay, c.overlay) << c.what;
        EXPECT_EQ(s.status, c.status) << c.what;
        EXPECT_EQ(action, c.action) << c.what;
    }
}

// Text that fits is returned unchanged. Longer text is cut to width minus one characters plus an
// ellipsis. For example, 39 'v' into width 38 gives 37 'v' and the ellipsis.
TEST(AsgardText, TruncateToWidth) {
    const std::string v38(38, 'v');
    EXPECT_EQ(truncate_to_width(v38, 38), v38);
    EXPECT_EQ(truncate_to_width(v38 + "w", 38), std::string(37, 'v') + "…");
    EXPECT_EQ(truncate_to_width("ᚠᚢᚦᚨ", 4), "ᚠᚢᚦᚨ");  // characters, not bytes
    // Five multi-byte characters into width 4: three are kept, then the ellipsis.
    EXPECT_EQ(truncate_to_width("ᚠᚢᚦᚨᚱ", 4), "ᚠᚢᚦ…");
    // Empty input stays empty.
    EXPECT_EQ(truncate_to_width("", 3), "");
}

}  // namespace
}  // namespace velk::commands
