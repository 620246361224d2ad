/*
 * Decodes keys from a byte source. byte() returns a held-back byte before asking m_source, and
 * next() turns control bytes, ESC sequences or UTF-8 into one key. When reading ahead reaches the
 * start of another key, that byte is stored in m_pending, so nothing typed is lost.
 */
#include "ui/keys.hpp"

#include <string>

namespace velk::ui {
namespace {

// How long the rest of an escape sequence may take to arrive after ESC.
constexpr int k_sequence_wait_ms = 30;

Key sequence_key(const std::string& params, char final) {
    // The Linux console writes F1 to F5 as ESC [ [ A to E.
    if (params == "[") return final == 'A' ? key(KeyCode::f1) : key(KeyCode::unknown);
    switch (final) {
        case 'A': return key(KeyCode::up);
        case 'B': return key(KeyCode::down);
        case 'C': return key(KeyCode::right);
        case 'D': return key(KeyCode::left);
        case 'H': return key(KeyCode::home);
        case 'F': return key(KeyCode::end);
        // Example: ESC O P has no params, and ESC [ 1 ; 2 P carries a modifier; both give F1.
        case 'P': return params.empty() || params == "1" || params.starts_with("1;") ? key(KeyCode::f1) : key(KeyCode::unknown);
        case '~':
            if (params == "11") return key(KeyCode::f1);
            if (params == "3") return key(KeyCode::del);
            if (params == "1" || params == "7") return key(KeyCode::home);
            if (params == "4" || params == "8") return key(KeyCode::end);
            return key(KeyCode::unknown);
        default: return key(KeyCode::unknown);
    }
}

}  // namespace

int KeyDecoder::byte(int wait_ms) {
    // k_timeout doubles as the mark that nothing is held back.
    if (m_pending != k_timeout) {
        int b = m_pending;
        m_pending = k_timeout;
        return b;
    }
    return m_source(wait_ms);
}

std::optional<Key> KeyDecoder::next(int wait_ms) {
    int b = byte(wait_ms);
    if (b == k_timeout) return std::nullopt;
    if (b == k_end) {
        m_closed = true;
        return std::nullopt;
    }
    switch (b) {
        // Ctrl-C and the other bytes named here lie within 0x01 to 0x1A, so they must be matched
        // before the general Ctrl-letter range below.
        case 0x03: return key(KeyCode::interrupt);
        case '\n': return key(KeyCode::enter);
        case '\r': {
            // A pipe may end its lines with "\r\n": one Enter.
            int after = byte(0);
            // An end found here is held back too, so the next call reports it.
            if (after != '\n' && after != k_timeout) m_pending = after;
            return key(KeyCode::enter);
        }
        case '\t': return key(KeyCode::tab);
        case 0x08:
        case 0x7F: return key(KeyCode::backspace);
        case 0x1B: {
            int second = byte(k_sequence_wait_ms);
            if (second == k_timeout || second == k_end) return key(KeyCode::escape);
            if (second != '[' && second != 'O') {
                // Escape and then another key typed quickly: both count.
                m_pending = second;
                return key(KeyCode::escape);
            }
            std::string params;
            while (true) {
                int c = byte(k_sequence_wait_ms);
                if (c == k_timeout || c == k_end) return key(KeyCode::unknown);
                // '[' is also a final byte, so the Linux console's second '[' must be taken as a
                // parameter before the final-byte test.
                if (c == '[' && params.empty() && second == '[') {
                    params.push_back(c);
                    continue;
                }
                if (c >= 0x40 && c <= 0x7E) return sequence_key(params, static_cast<char>(c));
                params += static_cast<char>(c);
            }
        }
        default: break;
    }
    if (b >= 0x01 && b <= 0x1A) return control_key(static_cast<char32_t>('a' + b - 1));
    if (b < 0x20) return key(KeyCode::unknown);
    if (b < 0x80) return char_key(static_cast<char32_t>(b));

    // The lead byte gives the count of continuation bytes: 110xxxxx one, 1110xxxx two, 11110xxx
    // three. Anything else, such as a stray continuation byte, is unknown.
    int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) return key(KeyCode::unknown);
    // The mask keeps the lead byte's payload bits. For "é", 0xC3 0xA9 gives 0x03, then (0x03 << 6)
    // | 0x29 = 0xE9.
    char32_t cp = static_cast<char32_t>(b & (0x3F >> extra));
    for (int i = 0; i < extra; ++i) {
        int c = byte(-1);
        if (c == k_end) return std::nullopt;
        // A byte that is not a continuation byte starts the next key, so it is kept.
        if ((c & 0xC0) != 0x80) {
            m_pending = c;
            return key(KeyCode::unknown);
        }
        cp = (cp << 6) | static_cast<char32_t>(c & 0x3F);
    }
    return char_key(cp);
}

}  // namespace velk::ui
