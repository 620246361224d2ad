#pragma once
// The pieces of console output every command shares: the command heading,
// status lines and the rule, and printing to the streams.

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.hpp"
#include "ui/streams.hpp"
#include "ui/style.hpp"

namespace velk::ui {

// 60 "─".
std::string horizontal_rule();

enum class Rule {
    light60,   // 60 "─", the usual one
    light54,   // 54 "─"
    double60,  // 60 "═"
};

// An empty line, "  {glyph}  {title}" (glyph bright yellow and bold, title
// bright white and bold) and "  {rule}" dimmed; no final newline.
std::string heading(std::string_view glyph, std::string_view title, Rule rule = Rule::light60,
                    Target target = Target::out);
// The same with the glyph in a style of the command's own.
std::string heading(std::string_view glyph, const Style& glyph_style, std::string_view title,
                    Rule rule = Rule::light60, Target target = Target::out);

enum class GlyphGap { two, one };

// "  {glyph}  {text}" (or one blank after the glyph) with the glyph styled;
// no final newline. For glyphs outside the status vocabulary below.
std::string status_line(std::string_view glyph, const Style& glyph_style, std::string_view text,
                        GlyphGap gap = GlyphGap::two, Target target = Target::out);

// Where a command's status line departs from its kind's usual look.
struct StatusLook {
    std::optional<Style> glyph;  // none: the kind's own glyph style
    GlyphGap gap = GlyphGap::two;
};

// The status vocabulary: each kind is one glyph in one style, written here
// only. No final newline.
//   success "✓" green, bold      note "·" dimmed      warning "⚠" yellow, bold
//   failure "✗" red, bold        hint "→" bright blue
std::string success(std::string_view text, const StatusLook& look = {}, Target target = Target::out);
std::string note(std::string_view text, const StatusLook& look = {}, Target target = Target::out);
std::string warning(std::string_view text, const StatusLook& look = {}, Target target = Target::out);
std::string failure(std::string_view text, const StatusLook& look = {}, Target target = Target::out);
std::string hint(std::string_view text, const StatusLook& look = {}, Target target = Target::out);

// Data escaped (text::escape_controls), then styled.
std::string paint_data(std::string_view text, const Style& style, Target target = Target::out);

// How a status line shows a failure it reports and swallows: the first line
// of the error's own message (its causes left out), escaped, in red.
std::string error_headline(const std::exception& error, Target target = Target::out);

// Writes the text (println: and a newline) to the target's stream.
void print(std::string_view text, Target target = Target::out);
void println(std::string_view text = {}, Target target = Target::out);

}  // namespace velk::ui
