/*
 * Turns key presses into either changes to an AsgardScreen or a chosen AsgardAction, and runs the
 * loop that owns the terminal until one is chosen. handle_asgard_key drops anything but presses,
 * then routes by overlay: the help overlay closes on any key, the dissolve question goes to
 * on_dissolve_question, and otherwise on_list moves the selection or picks a command.
 * run_asgard_selector first drains pending input, then repeatedly redraws, waits for a key no
 * longer than the time left to the next 500 ms tick, and bumps screen.tick once a tick has passed.
 * The screen is a local copy; only the chosen action leaves.
 */
#include "commands/asgard_selector.hpp"

#include "ui/fullscreen.hpp"

namespace velk::commands {
namespace {

using Kind = AsgardAction::Kind;
using ui::KeyCode;

// The read timeout is derived from this period, so the screen is redrawn at least this often even
// when no key arrives.
constexpr std::chrono::milliseconds k_tick{500};

// The letter of a key, whatever modifier came with it.
char32_t letter(const ui::Key& key) {
    // Character and control keys yield their character whatever the modifier; interrupt maps to
    // 'c', which on_list ignores; every other code gives 0, which matches no letter case.
    switch (key.code) {
        case KeyCode::character:
        case KeyCode::control: return key.ch;
        case KeyCode::interrupt: return U'c';
        default: return 0;
    }
}

std::optional<AsgardAction> on_list(AsgardScreen& s, const ui::Key& key) {
    const bool any = !s.profiles.empty();
    // On an empty list last is 0, so down, end and G leave selected at 0; with 3 profiles last is
    // 2.
    const std::size_t last = any ? s.profiles.size() - 1 : 0;
    // Indexes profiles[selected] without a check, so it is only called on paths that first test
    // any.
    auto chosen = [&](Kind kind) { return AsgardAction{kind, s.profiles[s.selected].folder}; };
    switch (key.code) {
        // Enter on an empty list does nothing rather than index an empty vector.
        case KeyCode::enter: return any ? std::optional(chosen(Kind::Bind)) : std::nullopt;
        case KeyCode::escape: return AsgardAction{Kind::Quit, {}};
        case KeyCode::up:
            if (s.selected > 0) --s.selected;
            return std::nullopt;
        case KeyCode::down:
            if (s.selected < last) ++s.selected;
            return std::nullopt;
        case KeyCode::home: s.selected = 0; return std::nullopt;
        case KeyCode::end: s.selected = last; return std::nullopt;
        case KeyCode::f1: s.overlay = AsgardOverlay::help; return std::nullopt;
        default: break;
    }
    // Named keys returned above; only unmatched keys reach here, so j/k mirror the arrows and g/G
    // mirror home/end.
    switch (letter(key)) {
        case U'k':
            if (s.selected > 0) --s.selected;
            break;
        case U'j':
            if (s.selected < last) ++s.selected;
            break;
        case U'g': s.selected = 0; break;
        case U'G': s.selected = last; break;
        case U'?': s.overlay = AsgardOverlay::help; break;
        case U'd':
        case U'D':
            // Only opens the question; the Dissolve action itself comes from on_dissolve_question
            // after a y.
            if (any) s.overlay = AsgardOverlay::confirm_dissolve;
            break;
        case U'e':
        case U'E':
            if (any) return chosen(Kind::Edit);
            break;
        case U'n':
        case U'N': return AsgardAction{Kind::New, {}};
        case U'x':
        case U'X':
            if (s.active) return AsgardAction{Kind::Unbind, {}};
            break;
        case U'q':
        case U'Q': return AsgardAction{Kind::Quit, {}};
        default: break;
    }
    return std::nullopt;
}

std::optional<AsgardAction> on_dissolve_question(AsgardScreen& s, const ui::Key& key) {
    const char32_t c = letter(key);
    // The range check means a y with no profiles yields nothing instead of indexing out of bounds.
    if ((c == U'y' || c == U'Y') && s.selected < s.profiles.size()) {
        return AsgardAction{Kind::Dissolve, s.profiles[s.selected].folder};
    }
    // Any other key leaves the question open and unchanged.
    if (c == U'n' || c == U'N' || key.code == KeyCode::escape) {
        s.overlay = AsgardOverlay::none;
        s.status = "realm spared";
    }
    return std::nullopt;
}

}  // namespace

std::optional<AsgardAction> handle_asgard_key(AsgardScreen& screen, const ui::KeyEvent& event) {
    // Every event kind other than a press is ignored.
    if (event.kind != ui::KeyKind::press) return std::nullopt;
    switch (screen.overlay) {
        // The key that closes help is consumed and does nothing else.
        case AsgardOverlay::help: screen.overlay = AsgardOverlay::none; return std::nullopt;
        case AsgardOverlay::confirm_dissolve: return on_dissolve_question(screen, event.key);
        case AsgardOverlay::none: break;
    }
    return on_list(screen, event.key);
}

AsgardAction run_asgard_selector(AsgardScreen screen) {
    std::optional<AsgardAction> chosen;
    ui::run_full_screen([&](ui::FullScreen& term) {
        // Keys typed before the screen was up were meant for something else.
        while (term.read(0)) {
        }
        using clock = std::chrono::steady_clock;
        auto last_tick = clock::now();
        while (!chosen) {
            term.draw([&](ui::tui::Buffer& buf) { draw_asgard(buf, buf.area(), screen); });
            // Time left until the next tick: with 180 ms elapsed the read waits 320 ms; an overdue
            // tick gives a negative value, clamped to 0 below.
            const auto left = k_tick - std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - last_tick);
            if (auto event = term.read(static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count())))) {
                chosen = handle_asgard_key(screen, *event);
            }
            // Checked after the read whether or not a key came, so a steady stream of keys still
            // advances tick.
            if (clock::now() - last_tick >= k_tick) {
                last_tick = clock::now();
                ++screen.tick;
            }
        }
    });
    // The loop above ends only once chosen holds a value.
    return *chosen;
}

}  // namespace velk::commands
