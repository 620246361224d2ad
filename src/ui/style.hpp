#pragma once
// Terminal styles. Whether they are drawn is the stream's decision (see
// streams.hpp), made from NO_COLOR, CLICOLOR_FORCE, CLICOLOR and whether the
// stream is a terminal.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velk::ui {

enum class Color : uint8_t {
    black, red, green, yellow, blue, magenta, cyan, white,
    bright_black, bright_red, bright_green, bright_yellow, bright_blue, bright_magenta, bright_cyan, bright_white,
};

struct Rgb {
    uint8_t r, g, b;
};

struct Style {
    std::optional<Color> fg;
    std::optional<Rgb> fg_rgb;
    std::optional<Color> bg;
    std::optional<Rgb> bg_rgb;
    bool bold = false;
    bool dim = false;
    bool italic = false;

    Style& with_bold() { bold = true; return *this; }
    Style& with_dim() { dim = true; return *this; }
    Style& with_italic() { italic = true; return *this; }
    Style& with_bg(Color c) { bg = c; return *this; }
    bool plain() const { return !fg && !fg_rgb && !bg && !bg_rgb && !bold && !dim && !italic; }
};

inline Style fg(Color c) { Style s; s.fg = c; return s; }
inline Style fg(Rgb c) { Style s; s.fg_rgb = c; return s; }
inline Style bold() { Style s; s.bold = true; return s; }
inline Style bold(Color c) { return fg(c).with_bold(); }
inline Style dim() { Style s; s.dim = true; return s; }
inline Style italic() { Style s; s.italic = true; return s; }
inline Style bg(Color c) { Style s; s.bg = c; return s; }
inline Style bg(Rgb c) { Style s; s.bg_rgb = c; return s; }

// A style written as dot-separated words, as progress templates give it:
// colour names ("yellow"), "bright" (brightens the colour named before it),
// "on_<colour>" for the background, "bold", "dim", "italic". Unknown words
// are ignored, so a template can never fail to draw.
Style parse_style(std::string_view text);

enum class Target { out, err };

// The decision table, with the environment and terminal test given.
struct ColorInputs {
    std::optional<std::string> no_color;
    std::optional<std::string> clicolor_force;
    std::optional<std::string> clicolor;
    bool is_terminal = false;
};
bool decide_color(const ColorInputs& in);

// Whether colour is on for the target's stream.
bool color_enabled(Target target);

// The SGR sequence that starts a style, empty for a plain style.
std::string sgr(const Style& style);

// Text wrapped in the style's escapes when colour is on for the target.
std::string paint(std::string_view text, const Style& style, Target target = Target::out);
std::string paint_if(bool color_on, std::string_view text, const Style& style);

}  // namespace velk::ui
