/*
 * Redacts credentials line by line. redact_secrets splits the text on LF, drops a CR that comes
 * just before each LF, and passes each line to redact_line. A line with '=' counts as an
 * assignment: its whole right side is replaced when the line holds a sensitive keyword or any
 * piece of the value has a credential shape. A line without '=' goes to redact_unassigned, which
 * blanks only the pieces shaped like secrets and the quoted values that follow a quoted sensitive
 * name. The shape tests are one predicate per kind of token, combined in looks_like_secret.
 */
#include "services/redact.hpp"

#include <algorithm>
#include <vector>

#include "base/text.hpp"
#include "base/utf8.hpp"

namespace velk::redact {
namespace {

// Byte length of the Unicode white-space character starting at text[i], or 0.
size_t space_at(std::string_view text, size_t i) {
    // Positions past the end read as 0, so a multibyte sequence cut off by the end of the text
    // never matches.
    auto byte = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
    unsigned c = byte(i);
    // The space character, and the ASCII controls from tab through carriage return.
    if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
    if (c == 0xc2 && (byte(i + 1) == 0x85 || byte(i + 1) == 0xa0)) return 2;
    if (c == 0xe1 && byte(i + 1) == 0x9a && byte(i + 2) == 0x80) return 3;  // U+1680
    if (c == 0xe2) {
        unsigned b1 = byte(i + 1), b2 = byte(i + 2);
        if (b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8a) || b2 == 0xa8 || b2 == 0xa9 || b2 == 0xaf)) return 3;
        if (b1 == 0x81 && b2 == 0x9f) return 3;  // U+205F
    }
    if (c == 0xe3 && byte(i + 1) == 0x80 && byte(i + 2) == 0x80) return 3;  // U+3000
    return 0;
}

// Quotes count as one-byte separators, so a quoted token is split from its quotes.
size_t separator_at(std::string_view text, size_t i) {
    if (text[i] == '\'' || text[i] == '"') return 1;
    return space_at(text, i);
}

template <class Pred>
bool all_of(std::string_view text, Pred pred) {
    return std::all_of(text.begin(), text.end(), pred);
}

bool github_classic(std::string_view t) {
    for (std::string_view prefix : {"ghp_", "gho_", "ghu_", "ghs_", "ghr_"}) {
        if (!t.starts_with(prefix)) continue;
        std::string_view rest = t.substr(prefix.size());
        // The first matching prefix decides; the rest must be at least 20 letters, digits or
        // underscores.
        return rest.size() >= 20 && all_of(rest, [](char c) { return text::is_ascii_alnum(c) || c == '_'; });
    }
    return false;
}

bool github_fine_grained(std::string_view t) {
    constexpr std::string_view prefix = "github_pat_";
    // Only the length after the prefix is checked; any characters pass.
    return t.starts_with(prefix) && t.size() - prefix.size() >= 20;
}

bool secret_api_key(std::string_view t) {
    constexpr std::string_view prefix = "sk-";
    if (!t.starts_with(prefix)) return false;
    std::string_view rest = t.substr(prefix.size());
    return rest.size() >= 16 && all_of(rest, [](char c) { return text::is_ascii_alnum(c) || c == '_' || c == '-'; });
}

bool aws_access_key_id(std::string_view t) {
    constexpr std::string_view prefix = "AKIA";
    if (!t.starts_with(prefix)) return false;
    std::string_view rest = t.substr(prefix.size());
    // Only the 16 characters right after the prefix are checked, so a longer token still matches
    // whatever follows them.
    return rest.size() >= 16 &&
           all_of(rest.substr(0, 16), [](char c) { return text::is_ascii_upper(c) || text::is_ascii_digit(c); });
}

bool slack_token(std::string_view t) {
    for (std::string_view prefix : {"xoxb-", "xoxp-", "xoxa-", "xoxr-", "xoxs-"}) {
        // The length includes the 5-byte prefix, so at least 10 characters must follow it.
        if (t.starts_with(prefix)) return t.size() >= 15;
    }
    return false;
}

bool private_key(std::string_view t) {
    // Both markers may appear anywhere in the token and in either order.
    return t.find("-----BEGIN") != std::string_view::npos && t.find("PRIVATE KEY") != std::string_view::npos;
}

bool json_web_token(std::string_view t) {
    if (!t.starts_with("eyJ")) return false;
    std::vector<std::string_view> parts;
    size_t start = 0;
    // Splits on every dot and keeps empty parts, so 'a..b' gives three parts, and the empty one
    // then fails the 6-character minimum.
    while (true) {
        size_t dot = t.find('.', start);
        parts.push_back(t.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts.size() != 3) return false;
    return std::all_of(parts.begin(), parts.end(), [](std::string_view part) {
        return part.size() >= 6 &&
               all_of(part, [](char c) { return text::is_ascii_alnum(c) || c == '-' || c == '_' || c == '='; });
    });
}

struct Piece {
    size_t begin;
    size_t end;
};

// The pieces between separators (white space and quotes), empty ones included.
std::vector<Piece> split_pieces(std::string_view text) {
    std::vector<Piece> pieces;
    size_t start = 0;
    // i moves on by the separator's byte length, so a multibyte space is never split.
    for (size_t i = 0; i < text.size();) {
        size_t n = separator_at(text, i);
        if (n == 0) {
            ++i;
            continue;
        }
        pieces.push_back({start, i});
        i += n;
        start = i;
    }
    // The last piece always ends at the end of the text, so an empty text or a trailing separator
    // gives an empty final piece.
    pieces.push_back({start, text.size()});
    return pieces;
}

// A line without "=": secret-shaped pieces, and the quoted value that follows a
// quoted sensitive name (as in SetEnvironmentVariable('GITHUB_TOKEN', '…')),
// are blanked; everything else stays as written.
std::string redact_unassigned(std::string_view line) {
    std::vector<Piece> spans;  // contents of quoted texts
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\'' && line[i] != '"') continue;
        // A doubled quote stands for the quote itself inside the text.
        size_t close = line.find(line[i], i + 1);
        // Skips doubled quotes: in 'it''s' the first closing candidate is followed by another
        // quote, so the search goes on after the pair.
        while (close != std::string_view::npos && close + 1 < line.size() && line[close + 1] == line[i]) {
            close = line.find(line[i], close + 2);
        }
        // An unclosed quote ends the scan; the quoted texts found before it are kept.
        if (close == std::string_view::npos) break;
        spans.push_back({i + 1, close});
        i = close;
    }

    std::vector<Piece> blank;
    for (size_t k = 0; k + 1 < spans.size(); ++k) {
        if (!is_sensitive_name(line.substr(spans[k].begin, spans[k].end - spans[k].begin))) continue;
        // The text between the closing quote of span k and the opening quote of span k+1.
        std::string_view between = line.substr(spans[k].end + 1, spans[k + 1].begin - 1 - (spans[k].end + 1));
        size_t commas = std::count(between.begin(), between.end(), ',');
        bool blanks_only = all_of(between, [](char c) { return c == ',' || c == ' ' || c == '\t'; });
        // A name links to its value only through exactly one comma with blanks around it, as in
        // 'TOKEN', 'x'.
        if (commas == 1 && blanks_only) blank.push_back(spans[k + 1]);
    }
    for (const Piece& piece : split_pieces(line)) {
        if (!looks_like_secret(line.substr(piece.begin, piece.end - piece.begin))) continue;
        // A piece that lies inside a value already marked is skipped, so that value is replaced
        // once, as a whole.
        bool covered = std::any_of(blank.begin(), blank.end(), [&](const Piece& span) {
            return piece.begin >= span.begin && piece.end <= span.end;
        });
        if (!covered) blank.push_back(piece);
    }
    if (blank.empty()) return std::string(line);

    // Spans and pieces were gathered in two passes, so sorting them by start restores line order
    // for the copy below.
    std::sort(blank.begin(), blank.end(), [](const Piece& a, const Piece& b) { return a.begin < b.begin; });
    std::string out;
    size_t at = 0;
    for (const Piece& piece : blank) {
        out.append(line.substr(at, piece.begin - at));
        out.append(REDACTED);
        at = piece.end;
    }
    out.append(line.substr(at));
    return out;
}

}  // namespace

bool is_sensitive_name(std::string_view name) {
    // Matches substrings of the upper-cased name, so 'GITHUB_TOKEN', 'monkey' (KEY) and 'PATH'
    // (PAT) all count.
    std::string upper = text::ascii_upper(name);
    return std::any_of(SENSITIVE_KEYWORDS.begin(), SENSITIVE_KEYWORDS.end(),
                       [&](std::string_view fragment) { return upper.find(fragment) != std::string::npos; });
}

bool looks_like_secret(std::string_view token) {
    // The token is trimmed first, so surrounding white space never spoils a shape test, and an
    // empty or all-space token is never a secret.
    std::string_view t = utf8::trim(token);
    if (t.empty()) return false;
    return github_classic(t) || github_fine_grained(t) || secret_api_key(t) || aws_access_key_id(t) ||
           slack_token(t) || private_key(t) || json_web_token(t);
}

std::string redact_line(std::string_view line) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return redact_unassigned(line);

    // The whole line is tested, name and value together, so a keyword inside the value also marks
    // the line.
    bool sensitive = is_sensitive_name(line);
    if (!sensitive) {
        std::string_view value = line.substr(eq + 1);
        for (const Piece& piece : split_pieces(value)) {
            if (looks_like_secret(value.substr(piece.begin, piece.end - piece.begin))) {
                sensitive = true;
                break;
            }
        }
    }
    if (!sensitive) return std::string(line);
    // The name keeps its own spacing: 'API_KEY =x' becomes 'API_KEY = ***redacted***'.
    std::string out(line.substr(0, eq));
    out += "= ";
    out += REDACTED;
    return out;
}

std::string redact_secrets(std::string_view text) {
    std::string out;
    size_t start = 0;
    bool first = true;
    // Empty text gives an empty result, and a final LF adds no empty last line because the loop
    // stops once start reaches the end.
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(start, end - start);
        // A CR is dropped only before an LF; a CR at the very end of the text stays in the last
        // line.
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!first) out += '\n';
        out += redact_line(line);
        first = false;
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return out;
}

}  // namespace velk::redact
