/*
 * Lower-cases UTF-8 text. Pure ASCII goes through a byte-wise shortcut. Any other text is split
 * into units, one per valid code point or per stray byte, and each unit is mapped through the
 * generated tables. U+0130 and capital sigma are handled separately, because their results are not
 * single table lookups.
 */
#include "utils/lowercase.hpp"

#include <algorithm>
#include <vector>

#include "base/text.hpp"
#include "base/utf8.hpp"

namespace velk::text_case {
namespace {

char32_t simple_lower(char32_t cp) {
    if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
    const auto* begin = detail::k_lower_pairs;
    const auto* end = begin + detail::k_lower_pair_count;
    // Binary search that needs k_lower_pairs sorted by from; a code point with no entry maps to
    // itself.
    const auto* it = std::lower_bound(begin, end, cp, [](const detail::LowerPair& p, char32_t c) { return p.from < c; });
    return it != end && it->from == cp ? it->to : cp;
}

bool is_cased(char32_t cp) {
    const auto* begin = detail::k_cased_ranges;
    const auto* end = begin + detail::k_cased_range_count;
    // Finds the first range whose last is at least cp. Because the ranges are sorted and disjoint,
    // cp is cased only if that range also starts at or before it.
    const auto* it =
        std::lower_bound(begin, end, cp, [](const detail::CasedRange& r, char32_t c) { return r.last < c; });
    return it != end && it->first <= cp;
}

// Case-ignorable marks and apostrophes between the letters the sigma rule
// looks at, in their common forms.
bool is_case_ignorable(char32_t cp) {
    return cp == '\'' || cp == '.' || cp == ':' || cp == 0x00AD || cp == 0x2019 || (cp >= 0x0300 && cp <= 0x036F);
}

struct Unit {
    char32_t cp;
    std::size_t begin;
    std::size_t end;
    bool valid;
};

}  // namespace

std::string to_lower_full(std::string_view text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return text::ascii_lower(text);
    }
    std::vector<Unit> units;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = utf8::valid_sequence_length(text, pos);
        if (length == 0) {
            units.push_back({0, pos, pos + 1, false});
            ++pos;
            continue;
        }
        std::size_t next = pos;
        const char32_t cp = utf8::next_code_point(text, next);
        units.push_back({cp, pos, next, true});
        pos = next;
    }
    // Walks from unit i in the direction of step, passing case-ignorable units, and reports
    // whether the next unit is a cased letter. An invalid byte or the edge of the text counts as
    // not cased.
    auto cased_on = [&](std::size_t i, int step) {
        for (std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) + step;
             j >= 0 && j < static_cast<std::ptrdiff_t>(units.size()); j += step) {
            const Unit& u = units[static_cast<std::size_t>(j)];
            if (u.valid && is_case_ignorable(u.cp)) continue;
            return u.valid && is_cased(u.cp);
        }
        return false;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const Unit& u = units[i];
        if (!u.valid) {
            out += text[u.begin];
        } else if (u.cp == 0x0130) {
            out += "i\xCC\x87";
        } else if (u.cp == 0x03A3) {
            // In "ΟΔΟΣ" the last Σ follows a cased letter and has none after it, so it becomes ς;
            // a Σ standing alone becomes σ.
            utf8::append(out, cased_on(i, -1) && !cased_on(i, 1) ? 0x03C2 : 0x03C3);
        } else {
            utf8::append(out, simple_lower(u.cp));
        }
    }
    return out;
}

}  // namespace velk::text_case
