#pragma once
// The Asgard selector: a full-screen list of the realms with their details,
// where one key chooses what to do. The selector only chooses; the command
// carries the choice out once the terminal is back to normal.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asgard/profile.hpp"
#include "asgard/store.hpp"
#include "ui/keys.hpp"
#include "ui/screen.hpp"

namespace velk::commands {

// A realm as the selector holds it. The actions name the folder it was read
// from, so that a folder copied by hand (its `name` still the original's)
// never acts on the original; the screen shows the profile's own name.
struct LoadedProfile {
    std::string folder;
    asgard::Profile profile;
};

enum class AsgardOverlay { none, confirm_dissolve, help };

struct AsgardAction {
    enum class Kind { Bind, Unbind, New, Edit, Dissolve, Quit };
    Kind kind = Kind::Quit;
    std::string realm;  // the folder, for Bind, Edit and Dissolve
    friend bool operator==(const AsgardAction&, const AsgardAction&) = default;
};

struct AsgardScreen {
    std::vector<LoadedProfile> profiles;      // store order
    std::vector<asgard::RecentEntry> recent;  // newest first
    std::optional<std::string> active;        // the bound realm's name
    std::optional<std::string> status;        // shown in the footer until the selector ends
    std::size_t selected = 0;                 // 0 when the list is empty
    std::uint64_t tick = 0;                   // one every 500 ms
    AsgardOverlay overlay = AsgardOverlay::none;
};

// The selector's reaction to one key: the screen changes, or an action is
// chosen. Only presses count; modifiers are not looked at, so Ctrl+Q is "q"
// and Ctrl+C is "c", which does nothing.
std::optional<AsgardAction> handle_asgard_key(AsgardScreen& screen, const ui::KeyEvent& event);

// One frame over `area`; the recent bindings' ages are measured from `now`.
void draw_asgard(ui::tui::Buffer& buf, ui::tui::Rect area, const AsgardScreen& screen,
                 std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// At most `width` characters: a longer text keeps its first width − 1 and
// ends in "…".
std::string truncate_to_width(std::string_view text, std::size_t width);

// Owns the terminal until a key chooses an action, redrawing after every key
// and every 500 ms; the terminal is given back on every way out.
AsgardAction run_asgard_selector(AsgardScreen screen);

}  // namespace velk::commands
