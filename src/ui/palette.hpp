#pragma once
// The colours velk's full-screen views share, and the key-hint row of their
// help popups.
#include <string_view>
#include <vector>

#include "ui/screen.hpp"
#include "ui/style.hpp"

namespace velk::ui::palette {

inline constexpr Rgb gold{255, 196, 87};
inline constexpr Rgb muted{110, 110, 130};
inline constexpr Rgb sky{120, 175, 255};  // the "blue" of the selector
inline constexpr Rgb violet{176, 137, 255};

// Appends "  ", the key right-aligned in 14 columns (sky, bold), "   " and
// the description (white).
void key_hint_line(std::vector<tui::Line>& lines, std::string_view key, std::string_view description);

}  // namespace velk::ui::palette
