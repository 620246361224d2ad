/*
 * Implements the ASCII case helpers, splitting and terminal escaping declared in text.hpp.
 * escape_controls walks the text one well-formed UTF-8 sequence at a time through
 * utf8::valid_sequence_length. As a result, a C1 control is escaped only when it is a complete
 * two-byte sequence, and any byte that is not part of valid UTF-8 is copied as it is.
 */
#include "base/text.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/utf8.hpp"

namespace velk::text {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_upper(c);
    return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // The four-iterator std::equal returns false when the lengths differ, so a text never equals a
    // longer one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
    // The size check comes first, so substr is never asked for more than text holds.
    return text.size() >= prefix.size() && equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        // For "a,,b" split at ',': at 1 gives "a", start moves to 2, at 2 gives "", and with no
        // separator left the rest gives "b".
        pieces.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return pieces;
        start = at + 1;
    }
}

std::string escape_controls(std::string_view text, Newlines newlines) {
    // A quick pre-scan: only these bytes can begin something that gets escaped, so text without
    // any of them is returned as one copy.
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
        // ESC followed by "[" becomes the four characters \x1b and then "["; a newline is escaped
        // too unless newlines is keep.
        if (length == 1 && (lead < 0x20 || lead == 0x7f) && !(lead == '\n' && newlines == Newlines::keep)) {
            out += fmt::format("\\x{:02x}", lead);
        } else if (length == 2 && lead == 0xc2 && static_cast<unsigned char>(text[pos + 1]) < 0xa0) {
            // The second byte of U+0080 to U+00BF is the code point itself.
            out += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[pos + 1]));
        } else {
            // An invalid byte has length 0 and is copied alone, which is why both the copy and the
            // step use at least 1.
            out.append(text, pos, std::max<std::size_t>(length, 1));
        }
        pos += std::max<std::size_t>(length, 1);
    }
    return out;
}

}  // namespace velk::text
