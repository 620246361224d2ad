/*
 * A pull parser and an indenting writer for JSON text. Reader walks a string_view with a single
 * position m_pos: callers ask peek for the kind of the next value and then call the matching read
 * or begin call, walk objects and arrays by calling next_key or next_element until it returns
 * false (which also consumes the closing bracket), and finally call finish to check that only
 * whitespace remains. m_first holds one flag per open container telling whether a comma is still
 * due, and its size caps nesting at 128 levels. Every error throws Error with a line and column
 * computed from m_pos. Writer appends to m_out, tracking per open level whether anything was
 * written and whether a key is waiting for its value.
 */
#include "utils/json_text.hpp"

#include <fmt/format.h>

#include <cstring>

#include "base/error.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace velk::json {
namespace {

constexpr std::size_t k_max_depth = 128;

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

Reader::Reader(std::string_view text) : m_text(text) {}

void Reader::fail(std::string_view message) const {
    std::size_t line = 1;
    std::size_t column = 0;
    std::size_t end = std::min(m_pos, m_text.size());
    for (std::size_t i = 0; i < end; ++i) {
        if (m_text[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    throw Error(fmt::format("{} at line {} column {}", message, line, column));
}

// Points the error at the next non-blank character, or at the end of the text when none is left.
void Reader::fail_at_next(std::string_view message) {
    skip_ws();
    if (m_pos < m_text.size()) ++m_pos;
    fail(message);
}

void Reader::skip_ws() {
    while (m_pos < m_text.size() && is_ws(m_text[m_pos])) ++m_pos;
}

// Leaves m_pos on the character returned, without consuming it.
char Reader::next_char_or_fail(const char* eof_message) {
    skip_ws();
    if (m_pos >= m_text.size()) fail(eof_message);
    return m_text[m_pos];
}

// Consumes the opening bracket and pushes a flag saying no member has been read yet; the push that
// makes 129 levels fails.
void Reader::enter() {
    ++m_pos;
    m_first.push_back(true);
    if (m_first.size() > k_max_depth) fail("recursion limit exceeded");
}

// Consumes the closing bracket and drops that level's flag.
void Reader::leave() {
    ++m_pos;
    m_first.pop_back();
}

// Classifies by the first character only: true, false and null are checked in full only by
// read_bool and read_null. Any other character fails, with the error pointing at it.
Token Reader::peek() {
    char c = next_char_or_fail("EOF while parsing a value");
    switch (c) {
        case '{': return Token::object;
        case '[': return Token::array;
        case '"': return Token::string;
        case 't':
        case 'f': return Token::boolean;
        case 'n': return Token::null;
        default:
            if (c == '-' || text::is_ascii_digit(c)) return Token::number;
            ++m_pos;
            fail("expected value");
    }
}

void Reader::begin_object() {
    if (peek() != Token::object) {
        ++m_pos;
        fail("expected `{`");
    }
    enter();
}

// Returns false after consuming '}'. Otherwise reads the key and consumes the colon, leaving m_pos
// at the value, which the caller must read or skip before calling again. The first member needs no
// comma, each later one exactly one, and a comma followed by '}' is a trailing comma error.
bool Reader::next_key(std::string& key) {
    char c = next_char_or_fail("EOF while parsing an object");
    if (c == '}') {
        leave();
        return false;
    }
    if (m_first.back()) {
        m_first.back() = false;
    } else {
        ++m_pos;
        if (c != ',') fail("expected `,` or `}`");
        c = next_char_or_fail("EOF while parsing an object");
        if (c == '}') {
            ++m_pos;
            fail("trailing comma");
        }
    }
    if (c != '"') {
        ++m_pos;
        fail("key must be a string");
    }
    // scratch is local because the key is copied out whether the view points into it or into the
    // text.
    std::string scratch;
    auto text = read_string(scratch);
    key.assign(text.data(), text.size());
    c = next_char_or_fail("EOF while parsing an object");
    ++m_pos;
    if (c != ':') fail("expected `:`");
    return true;
}

void Reader::begin_array() {
    if (peek() != Token::array) {
        ++m_pos;
        fail("expected `[`");
    }
    enter();
}

// Same comma rules as next_key; on true m_pos stays at the element, which the caller must read
// next.
bool Reader::next_element() {
    char c = next_char_or_fail("EOF while parsing a list");
    if (c == ']') {
        leave();
        return false;
    }
    if (m_first.back()) {
        m_first.back() = false;
        return true;
    }
    ++m_pos;
    if (c != ',') fail("expected `,` or `]`");
    c = next_char_or_fail("EOF while parsing a list");
    if (c == ']') {
        ++m_pos;
        fail("trailing comma");
    }
    return true;
}

// Returns a view into the source text when the string holds no escape and no control character.
// Otherwise the decoded text is built in scratch and the view points there, valid only while
// scratch is left unchanged.
std::string_view Reader::read_string(std::string& scratch) {
    if (peek() != Token::string) {
        ++m_pos;
        fail("expected `\"`");
    }
    ++m_pos;
    const std::size_t start = m_pos;
    const char* data = m_text.data();
    const std::size_t size = m_text.size();
    std::size_t i = m_pos;
    while (i < size) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (c == '"') {
            m_pos = i + 1;
            return m_text.substr(start, i - start);
        }
        if (c == '\\' || c < 0x20) break;
        ++i;
    }
    // The plain prefix found so far is copied into scratch; from here escapes are decoded one at a
    // time.
    scratch.assign(data + start, i - start);
    while (true) {
        if (i >= size) {
            m_pos = i;
            fail("EOF while parsing a string");
        }
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (c == '"') {
            m_pos = i + 1;
            return scratch;
        }
        if (c < 0x20) {
            m_pos = i + 1;
            fail("control character (\\u0000-\\u001F) found while parsing a string");
        }
        if (c != '\\') {
            // The run up to the next quote, escape or control character at
            // once: text with a newline every line escapes every few bytes.
            std::size_t end = i + 1;
            while (end < size) {
                unsigned char d = static_cast<unsigned char>(data[end]);
                if (d == '"' || d == '\\' || d < 0x20) break;
                ++end;
            }
            scratch.append(data + i, end - i);
            i = end;
            continue;
        }
        // A backslash that is the last byte of the text.
        if (i + 1 >= size) {
            m_pos = size;
            fail("EOF while parsing a string");
        }
        char e = data[i + 1];
        i += 2;
        switch (e) {
            case '"': scratch += '"'; break;
            case '\\': scratch += '\\'; break;
            case '/': scratch += '/'; break;
            case 'b': scratch += '\b'; break;
            case 'f': scratch += '\f'; break;
            case 'n': scratch += '\n'; break;
            case 'r': scratch += '\r'; break;
            case 't': scratch += '\t'; break;
            case 'u': {
                // Reads four hex digits starting at at; a short text or a non-hex character fails,
                // pointing at that character.
                auto hex4 = [&](std::size_t at) -> std::int32_t {
                    if (at + 4 > size) {
                        m_pos = size;
                        fail("EOF while parsing a string");
                    }
                    std::int32_t v = 0;
                    for (std::size_t k = 0; k < 4; ++k) {
                        int h = text::hex_value(data[at + k]);
                        if (h < 0) {
                            m_pos = at + k + 1;
                            fail("invalid escape");
                        }
                        v = v * 16 + h;
                    }
                    return v;
                };
                std::uint32_t cp = static_cast<std::uint32_t>(hex4(i));
                i += 4;
                // A trailing-range surrogate with no leading one before it is rejected.
                if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    m_pos = i;
                    fail("lone leading surrogate in hex escape");
                }
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (i + 2 > size || data[i] != '\\' || data[i + 1] != 'u') {
                        m_pos = std::min(i + 2, size);
                        fail("unexpected end of hex escape");
                    }
                    std::uint32_t low = static_cast<std::uint32_t>(hex4(i + 2));
                    i += 6;
                    if (low < 0xDC00 || low > 0xDFFF) {
                        m_pos = i;
                        fail("lone leading surrogate in hex escape");
                    }
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                utf8::append(scratch, static_cast<char32_t>(cp));
                break;
            }
            default:
                m_pos = i;
                fail("invalid escape");
        }
    }
}

// When the view points into scratch, scratch itself is returned rather than a second copy of the
// view.
std::string Reader::read_string() {
    std::string scratch;
    auto view = read_string(scratch);
    if (view.data() == scratch.data()) return scratch;
    return std::string(view);
}

// Checks JSON number syntax and returns its exact text without converting it; integral is true
// only with neither a fraction nor an exponent. A leading zero may not be followed by another
// digit: 01 fails at the 1, while 0.5 and -0 pass.
Number Reader::read_number() {
    if (peek() != Token::number) {
        ++m_pos;
        fail("invalid number");
    }
    const std::size_t start = m_pos;
    Number n;
    n.integral = true;
    if (m_text[m_pos] == '-') {
        n.negative = true;
        ++m_pos;
    }
    auto digits = [&] {
        std::size_t from = m_pos;
        while (m_pos < m_text.size() && text::is_ascii_digit(m_text[m_pos])) ++m_pos;
        return m_pos - from;
    };
    if (m_pos < m_text.size() && m_text[m_pos] == '0') {
        ++m_pos;
        if (m_pos < m_text.size() && text::is_ascii_digit(m_text[m_pos])) {
            ++m_pos;
            fail("invalid number");
        }
    } else if (digits() == 0) {
        if (m_pos < m_text.size()) ++m_pos;
        fail("invalid number");
    }
    if (m_pos < m_text.size() && m_text[m_pos] == '.') {
        ++m_pos;
        n.integral = false;
        if (digits() == 0) {
            if (m_pos < m_text.size()) ++m_pos;
            fail("invalid number");
        }
    }
    if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
        ++m_pos;
        n.integral = false;
        if (m_pos < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-')) ++m_pos;
        if (digits() == 0) {
            if (m_pos < m_text.size()) ++m_pos;
            fail("invalid number");
        }
    }
    n.text = m_text.substr(start, m_pos - start);
    return n;
}

// Matches the literal only; the character after it is not checked, so "truex" reads true and
// leaves x for the next call.
bool Reader::read_bool() {
    skip_ws();
    if (m_text.substr(m_pos, 4) == "true") {
        m_pos += 4;
        return true;
    }
    if (m_text.substr(m_pos, 5) == "false") {
        m_pos += 5;
        return false;
    }
    m_pos = std::min(m_pos + 1, m_text.size());
    fail("expected ident");
}

void Reader::read_null() {
    skip_ws();
    if (m_text.substr(m_pos, 4) == "null") {
        m_pos += 4;
        return;
    }
    m_pos = std::min(m_pos + 1, m_text.size());
    fail("expected ident");
}

// Consumes the next value of any kind, checking the syntax of nested containers without decoding
// strings or converting numbers.
void Reader::skip_value() {
    switch (peek()) {
        case Token::object: {
            begin_object();
            std::string key;
            while (next_key(key)) skip_value();
            return;
        }
        case Token::array:
            begin_array();
            while (next_element()) skip_value();
            return;
        case Token::string: {
            // Skipping needs no decoding: find the closing quote, checking
            // only the escapes and control characters before it.
            const char* data = m_text.data();
            const std::size_t size = m_text.size();
            std::size_t i = m_pos + 1;
            while (true) {
                const void* hit = i < size ? std::memchr(data + i, '"', size - i) : nullptr;
                if (!hit) {
                    m_pos = size;
                    fail("EOF while parsing a string");
                }
                const std::size_t quote = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
                bool escaped_quote = false;
                for (std::size_t k = i; k < quote; ++k) {
                    unsigned char c = static_cast<unsigned char>(data[k]);
                    if (c == '\\') {
                        char e = data[k + 1];
                        if (k + 1 == quote) {
                            escaped_quote = true;
                            break;
                        }
                        if (e == 'u') {
                            for (std::size_t h = k + 2; h < k + 6; ++h) {
                                if (h >= size || text::hex_value(data[h]) < 0) {
                                    m_pos = std::min(h + 1, size);
                                    fail("invalid escape");
                                }
                            }
                            k += 5;
                        } else if (!std::strchr("\\/bfnrt", e) || e == '\0') {
                            m_pos = k + 2;
                            fail("invalid escape");
                        } else {
                            ++k;
                        }
                    } else if (c < 0x20) {
                        m_pos = k + 1;
                        fail("control character (\\u0000-\\u001F) found while parsing a string");
                    }
                }
                if (!escaped_quote) {
                    m_pos = quote + 1;
                    return;
                }
                i = quote + 1;
            }
        }
        case Token::number: read_number(); return;
        case Token::boolean: read_bool(); return;
        case Token::null: read_null(); return;
    }
}

// Only whitespace may follow the top-level value.
void Reader::finish() {
    skip_ws();
    if (m_pos < m_text.size()) {
        ++m_pos;
        fail("trailing characters");
    }
}

// Consumes the next value and names it for messages: 12.5 gives "floating point `12.5`", and
// {"a":1} gives "map".
std::string Reader::describe_next() {
    switch (peek()) {
        case Token::string: return fmt::format("string \"{}\"", read_string());
        case Token::number: {
            auto n = read_number();
            return fmt::format("{} `{}`", n.integral ? "integer" : "floating point", n.text);
        }
        case Token::boolean: return read_bool() ? "boolean `true`" : "boolean `false`";
        case Token::null: read_null(); return "null";
        case Token::object: skip_value(); return "map";
        case Token::array: skip_value(); return "sequence";
    }
    return "value";
}

void append_escaped(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        std::size_t run = i;
        while (run < n) {
            unsigned char c = static_cast<unsigned char>(text[run]);
            if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
            ++run;
        }
        out.append(text.data() + i, run - i);
        i = run;
        if (i >= n) break;
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            std::size_t len = utf8::valid_sequence_length(text, i);
            if (len == 0) {
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(text.data() + i, len);
                i += len;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
        }
        ++i;
    }
    out += '"';
}

// Indents two spaces per open level.
void Writer::newline_indent() {
    m_out += '\n';
    m_out.append(2 * m_levels.size(), ' ');
}

// Puts a comma before every member of a level but the first, then a new line at that level's
// indent.
void Writer::next_member() {
    auto& level = m_levels.back();
    if (!level.empty) m_out += ',';
    level.empty = false;
    newline_indent();
}

// A value right after key stays on the key's line, a value inside a container starts a new member,
// and a top-level value gets no prefix.
void Writer::before_value() {
    if (m_after_key) {
        m_after_key = false;
        return;
    }
    if (!m_levels.empty()) next_member();
}

void Writer::open(char bracket) {
    before_value();
    m_out += bracket;
    m_levels.push_back({});
}

// An empty container closes on the same line, as {} or []; otherwise the level is popped first, so
// the closing bracket lines up with the parent's indent on a line of its own.
void Writer::close(char bracket) {
    bool empty = m_levels.back().empty;
    m_levels.pop_back();
    if (!empty) newline_indent();
    m_out += bracket;
}

void Writer::begin_object() { open('{'); }
void Writer::end_object() { close('}'); }
void Writer::begin_array() { open('['); }
void Writer::end_array() { close(']'); }

void Writer::key(std::string_view name) {
    next_member();
    append_escaped(m_out, name);
    m_out += ": ";
    m_after_key = true;
}

void Writer::string(std::string_view text) {
    before_value();
    append_escaped(m_out, text);
}

void Writer::boolean(bool value) {
    before_value();
    m_out += value ? "true" : "false";
}

void Writer::null() {
    before_value();
    m_out += "null";
}

void Writer::number(std::uint64_t value) {
    before_value();
    m_out += fmt::format("{}", value);
}

void Writer::number(std::int64_t value) {
    before_value();
    m_out += fmt::format("{}", value);
}

void Writer::number(double value) {
    before_value();
    std::string text = fmt::format("{}", value);
    // fmt's shortest form prints 3.0 as 3, so ".0" is added to keep the value a floating one; text
    // already holding '.', 'e', 'E' or 'n' (as in nan and inf) is left as is.
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    m_out += text;
}

}  // namespace velk::json
