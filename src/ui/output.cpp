#include "ui/output.hpp"

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "integrations/platform.hpp"
#include "model/error.hpp"
#include "ui/progress.hpp"
#include "ui/width.hpp"

namespace velk::ui {
namespace {

// The first failed write to standard output (0: none), kept so that a command
// whose output was lost does not end as a success.
int g_output_errno = 0;

void write_stream(std::string_view text, Target target) {
    // Flush what others wrote through iostreams first, so the order holds.
    std::ostream& os = target == Target::out ? std::cout : std::cerr;
    os.flush();
    FILE* f = target == Target::out ? stdout : stderr;
    bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    written = std::fflush(f) == 0 && written;
    if (!written && target == Target::out && g_output_errno == 0) g_output_errno = errno != 0 ? errno : EIO;
}

}  // namespace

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

void print(std::string_view text, Target target) {
    bool terminal = platform::is_terminal(target == Target::out ? platform::Stream::output : platform::Stream::error);
    if (terminal) {
        ProgressCanvas::standard_error().suspend([&] { write_stream(text, target); });
    } else {
        write_stream(text, target);
    }
}

void check_output() {
    if (std::fflush(stdout) != 0 && g_output_errno == 0) g_output_errno = errno != 0 ? errno : EIO;
    if (g_output_errno != 0) with_context("failed to write to standard output", [] { throw_io(g_output_errno); });
}

void println(std::string_view text, Target target) {
    std::string line(text);
    line += '\n';
    print(line, target);
}

}  // namespace velk::ui
