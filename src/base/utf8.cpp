/*
 * Decodes UTF-8 strictly: sequence_length checks each lead byte and the allowed range of its
 * second byte, rejecting overlong forms, surrogates and values above U+10FFFF. Every public
 * function builds on it. next_code_point and decode_lossy step over a cut-short sequence by its
 * whole maximal prefix and give one U+FFFD for it. valid_sequence_length and is_valid accept only
 * whole sequences. trim and split_whitespace decode each valid sequence and test it against
 * is_white_space.
 */
#include "base/utf8.hpp"

#include <cstdint>

namespace velk::utf8 {
namespace {

// The bytes decode_lossy writes in place of each invalid subsequence.
constexpr std::string_view k_replacement = "\xEF\xBF\xBD";

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid sequence starting at `at`, or of the maximal prefix of
// one that is cut short (returned negated), or 0 for a byte that can never
// start a sequence.
int sequence_length(std::string_view s, size_t at) {
    auto c = static_cast<unsigned char>(s[at]);
    if (c < 0x80) return 1;
    int need;
    // Only the second byte has bounds that depend on the lead; the later bytes just need to be
    // continuation bytes.
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        need = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 3;
        // E0 80 80 would spell U+0000 in three bytes, so after E0 the second byte must be at least
        // A0.
        if (c == 0xE0) lo = 0xA0;  // overlong
        if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 4;
        if (c == 0xF0) lo = 0x90;  // overlong
        if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        // The bytes 0x80 to 0xC1 (continuations and the overlong two-byte leads C0 and C1) and
        // 0xF5 to 0xFF never start a sequence.
        return 0;
    }
    int have = 1;
    // The loop also stops at the end of the text, so a sequence cut short by the end gives a
    // negative length as well.
    while (have < need && at + have < s.size()) {
        auto next = static_cast<unsigned char>(s[at + have]);
        bool ok = have == 1 ? (next >= lo && next <= hi) : is_continuation(next);
        if (!ok) break;
        ++have;
    }
    // For E2 82 followed by 'A', have stops at 2 and -2 is returned, so both bytes form one
    // maximal invalid prefix that is replaced once.
    return have == need ? need : -have;
}

// Expects len from a positive sequence_length. The masks drop the marker bits, so C3 A9 gives
// (0x03 << 6) | 0x29 = 0xE9.
uint32_t decode_at(std::string_view s, size_t at, int len) {
    auto b = [&](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])); };
    switch (len) {
        case 1: return b(0);
        case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

bool is_white_space(uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// Start of the code point that ends just before `end`.
size_t previous_start(std::string_view s, size_t end) {
    // Steps back over at most three continuation bytes, and needs end > 0. Callers must still
    // check that the sequence really ends at end, as trim does.
    size_t at = end - 1;
    while (at > 0 && end - at < 4 && is_continuation(static_cast<unsigned char>(s[at]))) --at;
    return at;
}

}  // namespace

char32_t next_code_point(std::string_view text, std::size_t& pos) {
    int len = sequence_length(text, pos);
    if (len <= 0) {
        // A cut-short prefix of n bytes is skipped whole and a byte that cannot lead is skipped
        // alone; each gives a single U+FFFD.
        pos += len == 0 ? 1 : static_cast<size_t>(-len);
        return 0xFFFD;
    }
    char32_t cp = decode_at(text, pos, len);
    pos += static_cast<size_t>(len);
    return cp;
}

std::size_t valid_sequence_length(std::string_view text, std::size_t pos) {
    int len = sequence_length(text, pos);
    return len > 0 ? static_cast<std::size_t>(len) : 0;
}

bool is_valid(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t len = valid_sequence_length(bytes, pos);
        if (len == 0) return false;
        pos += len;
    }
    return true;
}

void append(std::string& out, char32_t cp) {
    // The byte count follows from the size of cp alone: U+20AC is below 0x10000, so it takes three
    // bytes, E2 82 AC.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string decode_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t at = 0;
    while (at < bytes.size()) {
        // Runs of ASCII are by far the common case.
        size_t run = at;
        while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
        // Copies the whole ASCII run at once, and only then decodes the next non-ASCII byte.
        out.append(bytes, at, run - at);
        at = run;
        if (at >= bytes.size()) break;
        int len = sequence_length(bytes, at);
        if (len > 0) {
            out.append(bytes, at, static_cast<size_t>(len));
            at += static_cast<size_t>(len);
        } else {
            out += k_replacement;
            at += len == 0 ? 1 : static_cast<size_t>(-len);
        }
    }
    return out;
}

std::string_view trim(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        // The scan stops at the first invalid byte, so invalid bytes are never trimmed.
        int len = sequence_length(text, begin);
        if (len <= 0 || !is_white_space(decode_at(text, begin, len))) break;
        begin += static_cast<size_t>(len);
    }
    size_t end = text.size();
    while (end > begin) {
        // previous_start can land inside a longer invalid run. The check that the sequence ends
        // exactly at end keeps the scan from dropping bytes it never decoded.
        size_t start = previous_start(text, end);
        int len = sequence_length(text, start);
        if (len <= 0 || start + static_cast<size_t>(len) != end || !is_white_space(decode_at(text, start, len))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
    std::vector<std::string_view> words;
    size_t at = 0, word_start = std::string_view::npos;
    while (at < text.size()) {
        int len = sequence_length(text, at);
        // An invalid byte is stepped over alone and counts as part of a word, not as a break.
        size_t step = len > 0 ? static_cast<size_t>(len) : 1;
        bool blank = len > 0 && is_white_space(decode_at(text, at, len));
        if (blank && word_start != std::string_view::npos) {
            words.push_back(text.substr(word_start, at - word_start));
            word_start = std::string_view::npos;
        } else if (!blank && word_start == std::string_view::npos) {
            word_start = at;
        }
        at += step;
    }
    if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
    return words;
}

}  // namespace velk::utf8
