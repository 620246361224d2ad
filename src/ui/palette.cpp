/*
 * Builds one help-popup row of four spans from a key and its description.
 */
#include "ui/palette.hpp"

#include "ui/width.hpp"

namespace velk::ui::palette {

void key_hint_line(std::vector<tui::Line>& lines, std::string_view key, std::string_view description) {
    // The pad is clamped at 0, so a key wider than 14 columns is not cut but pushes the
    // description right. For example, "Ctrl-C" gets 8 spaces.
    int pad = std::max(0, 14 - display_width(key));
    lines.push_back({tui::span("  "), tui::span(std::string(static_cast<std::size_t>(pad), ' ') + std::string(key), fg(sky).with_bold()),
                     tui::span("   "), tui::span(std::string(description), fg(Color::white))});
}

}  // namespace velk::ui::palette
