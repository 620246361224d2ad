#include "ui/output.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "ui/width.hpp"
#include "utils/utf8.hpp"

namespace velk::ui {

std::string horizontal_rule() { return repeat("─", 60); }

std::string heading(std::string_view glyph, std::string_view title, Rule rule, Target target) {
    std::string line;
    switch (rule) {
        case Rule::light60: line = horizontal_rule(); break;
        case Rule::light54: line = repeat("─", 54); break;
        case Rule::double60: line = repeat("═", 60); break;
    }
    std::string out = "\n  ";
    out += paint(glyph, fg(Color::bright_yellow).with_bold(), target);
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
    out += gap == GlyphGap::two ? "  " : " ";
    out += text;
    return out;
}

namespace {

std::string status_of(std::string_view glyph, const Style& usual, std::string_view text, const StatusLook& look,
                      Target target) {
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

std::string escape_controls(std::string_view text, Newlines newlines) {
    const auto may_need_escape = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f || byte == 0xc2;  // 0xc2 leads U+0080 to U+00BF
    };
    if (std::none_of(text.begin(), text.end(), may_need_escape)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = utf8::valid_sequence_length(text, pos);
        const auto lead = static_cast<unsigned char>(text[pos]);
        if (length == 1 && (lead < 0x20 || lead == 0x7f) && !(lead == '\n' && newlines == Newlines::keep)) {
            out += fmt::format("\\x{:02x}", lead);
        } else if (length == 2 && lead == 0xc2 && static_cast<unsigned char>(text[pos + 1]) < 0xa0) {
            // The second byte of U+0080 to U+00BF is the code point itself.
            out += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[pos + 1]));
        } else {
            out.append(text, pos, std::max<std::size_t>(length, 1));
        }
        pos += std::max<std::size_t>(length, 1);
    }
    return out;
}

std::string paint_data(std::string_view text, const Style& style, Target target) {
    return paint(escape_controls(text), style, target);
}

void print(std::string_view text, Target target) { stream(target).write(text); }

void println(std::string_view text, Target target) {
    std::string line(text);
    line += '\n';
    print(line, target);
}

}  // namespace velk::ui
