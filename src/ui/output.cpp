/*
 * Builds the console text every command shares and returns it as strings for the caller to print:
 * headings, status lines and escaped data. print and println are the only functions here that
 * write, each to the target's stream. The five status kinds all go through status_of, which takes
 * the style from a StatusLook when it has one and otherwise the kind's usual style, then hands off
 * to status_line. Each piece is styled through paint, with the caller's target passed along.
 */
#include "ui/output.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "ui/width.hpp"

namespace velk::ui {

std::string horizontal_rule() { return repeat("─", 60); }

std::string heading(std::string_view glyph, std::string_view title, Rule rule, Target target) {
    // Uses the default glyph style, bright yellow and bold, and otherwise defers to the full
    // overload.
    return heading(glyph, fg(Color::bright_yellow).with_bold(), title, rule, target);
}

std::string heading(std::string_view glyph, const Style& glyph_style, std::string_view title, Rule rule,
                    Target target) {
    std::string line;
    switch (rule) {
        case Rule::light60: line = horizontal_rule(); break;
        case Rule::light54: line = repeat("─", 54); break;
        case Rule::double60: line = repeat("═", 60); break;
    }
    // The leading "\n" makes the empty line above the heading. There is no trailing newline, so
    // the caller chooses print or println.
    std::string out = "\n  ";
    out += paint(glyph, glyph_style, target);
    out += "  ";
    out += paint(title, fg(Color::bright_white).with_bold(), target);
    out += "\n  ";
    out += paint(line, dim(), target);
    return out;
}

std::string status_line(std::string_view glyph, const Style& glyph_style, std::string_view text, GlyphGap gap,
                        Target target) {
    std::string out = "  ";
    out += paint(glyph, glyph_style, target);
    // GlyphGap::one puts a single blank after the glyph instead of two.
    out += gap == GlyphGap::two ? "  " : " ";
    out += text;
    return out;
}

namespace {

std::string status_of(std::string_view glyph, const Style& usual, std::string_view text, const StatusLook& look,
                      Target target) {
    // A StatusLook with no glyph style falls back to the kind's usual style.
    return status_line(glyph, look.glyph.value_or(usual), text, look.gap, target);
}

}  // namespace

std::string success(std::string_view text, const StatusLook& look, Target target) {
    return status_of("✓", bold(Color::green), text, look, target);
}

std::string note(std::string_view text, const StatusLook& look, Target target) {
    return status_of("·", dim(), text, look, target);
}

std::string warning(std::string_view text, const StatusLook& look, Target target) {
    return status_of("⚠", bold(Color::yellow), text, look, target);
}

std::string failure(std::string_view text, const StatusLook& look, Target target) {
    return status_of("✗", bold(Color::red), text, look, target);
}

std::string hint(std::string_view text, const StatusLook& look, Target target) {
    return status_of("→", fg(Color::bright_blue), text, look, target);
}

std::string paint_data(std::string_view text, const Style& style, Target target) {
    // The data is escaped before paint adds the style's own codes, so the escaping never touches
    // those codes.
    return paint(text::escape_controls(text), style, target);
}

std::string error_headline(const std::exception& error, Target target) {
    const std::string_view message = error.what();
    // When there is no newline, find returns npos and substr keeps the whole message. With one,
    // "open failed\ncaused by: x" gives "open failed".
    return paint_data(message.substr(0, message.find('\n')), fg(Color::red), target);
}

void print(std::string_view text, Target target) { stream(target).write(text); }

void println(std::string_view text, Target target) {
    // Text and newline are joined so the stream gets a single write.
    std::string line(text);
    line += '\n';
    print(line, target);
}

}  // namespace velk::ui
