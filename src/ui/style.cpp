/*
 * Turns a Style into an SGR escape sequence, reads one from dot-separated words, and decides
 * whether colour is on. sgr joins the attribute codes first, then foreground, then background,
 * with ';'; an RGB colour wins over a named one for the same layer. paint_if wraps text in that
 * sequence and a full reset, and paint asks the target's current stream whether colour is on, so a
 * test buffer's colour fact applies.
 */
#include "ui/style.hpp"

#include <iterator>

#include "ui/streams.hpp"

namespace velk::ui {
namespace {

void append_color(std::string& codes, Color c, bool background) {
    int n = static_cast<int>(c);
    // Base colours 0 to 7 map to 30–37 (40–47 for background), bright ones 8 to 15 to 90–97
    // (100–107). Example: bright_red is 9, so as foreground it gives 90 + 9 % 8 = 91.
    int base = n < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
    if (!codes.empty()) codes += ';';
    codes += std::to_string(base + n % 8);
}

void append_rgb(std::string& codes, Rgb c, bool background) {
    if (!codes.empty()) codes += ';';
    // 24-bit form; Rgb{255, 0, 0} as foreground gives "38;2;255;0;0".
    codes += background ? "48;2;" : "38;2;";
    codes += std::to_string(c.r) + ';' + std::to_string(c.g) + ';' + std::to_string(c.b);
}

}  // namespace

bool decide_color(const ColorInputs& in) {
    // The order sets precedence: a non-empty NO_COLOR beats all, then CLICOLOR_FORCE set to
    // anything but "0" turns colour on even off a terminal, then CLICOLOR=0 turns it off;
    // otherwise colour follows the terminal test. An empty NO_COLOR counts as unset.
    if (in.no_color && !in.no_color->empty()) return false;
    if (in.clicolor_force && *in.clicolor_force != "0") return true;
    if (in.clicolor && *in.clicolor == "0") return false;
    return in.is_terminal;
}

bool color_enabled(Target target) { return stream(target).color(); }

std::string sgr(const Style& s) {
    std::string codes;
    // Example: bold, dim and foreground red give "\x1b[1;2;31m".
    if (s.bold) codes += "1";
    if (s.dim) codes += codes.empty() ? "2" : ";2";
    if (s.italic) codes += codes.empty() ? "3" : ";3";
    if (s.fg_rgb) append_rgb(codes, *s.fg_rgb, false);
    else if (s.fg) append_color(codes, *s.fg, false);
    if (s.bg_rgb) append_rgb(codes, *s.bg_rgb, true);
    else if (s.bg) append_color(codes, *s.bg, true);
    // A plain style yields nothing rather than "\x1b[m", which a terminal reads as a reset.
    if (codes.empty()) return {};
    return "\x1b[" + codes + "m";
}

Style parse_style(std::string_view text) {
    static constexpr std::string_view k_names[] = {"black", "red",     "green", "yellow",
                                                   "blue",  "magenta", "cyan",  "white"};
    auto color_named = [](std::string_view word) -> std::optional<Color> {
        for (size_t i = 0; i < std::size(k_names); ++i) {
            // A name's position in k_names is its Color value, for the eight base colours only.
            if (word == k_names[i]) return static_cast<Color>(i);
        }
        return std::nullopt;
    };
    auto brighten = [](std::optional<Color>& c) {
        // Only base colours move up by 8; a colour already bright, or none at all, is left as it
        // is.
        if (c && static_cast<int>(*c) < 8) c = static_cast<Color>(static_cast<int>(*c) + 8);
    };

    Style style;
    bool last_was_bg = false;
    while (!text.empty()) {
        size_t dot = text.find('.');
        std::string_view word = text.substr(0, dot);
        // The last word has no dot, so the rest of the text becomes empty and the loop ends; empty
        // words from ".." match nothing and are skipped.
        text = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
        if (auto c = color_named(word)) {
            style.fg = c;
            last_was_bg = false;
        } else if (word.starts_with("on_") && color_named(word.substr(3))) {
            style.bg = color_named(word.substr(3));
            last_was_bg = true;
        } else if (word == "bright") {
            // "bright" applies to the layer named last: "red.on_blue.bright" brightens the blue
            // background, "on_blue.red.bright" the red text.
            brighten(last_was_bg ? style.bg : style.fg);
        } else if (word == "bold") {
            style.bold = true;
        } else if (word == "dim") {
            style.dim = true;
        } else if (word == "italic") {
            style.italic = true;
        }
    }
    return style;
}

std::string paint_if(bool color_on, std::string_view text, const Style& style) {
    // Empty text or a plain style gets no escapes, so no stray reset is printed.
    if (!color_on || style.plain() || text.empty()) return std::string(text);
    return sgr(style) + std::string(text) + "\x1b[0m";
}

std::string paint(std::string_view text, const Style& style, Target target) {
    return paint_if(color_enabled(target), text, style);
}

}  // namespace velk::ui
