#pragma once
// JSON text: a pull reader with positions and a writer of the pretty form.
//
// The reader walks the text without building a tree: a caller asks what comes
// next, then takes a string, a number or a literal, steps into objects and
// arrays, or skips a whole value it does not need. Every failure throws
// velk::Error with the message followed by " at line {} column {}" (line and
// column count from 1; the column is that of the last byte consumed).
//
// The writer produces the two-space pretty form: one member or element per
// line, ": " between key and value, "{}" and "[]" for empty containers, and
// strings escaped minimally (invalid UTF-8 is written as U+FFFD).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velk::json {

enum class Token { object, array, string, number, boolean, null };

// A number as written: its text and what it can be read as.
struct Number {
    std::string_view text;
    bool negative = false;
    bool integral = false;  // no fraction and no exponent
};

class Reader {
public:
    explicit Reader(std::string_view text);

    // Skips white space and names the next value; fails with "expected value"
    // (or "EOF while parsing a value") when no value starts there.
    Token peek();

    void begin_object();
    // Moves to the next member: true with `key` set and the reader before its
    // value, or false after the closing brace.
    bool next_key(std::string& key);
    void begin_array();
    // True when another element follows, false after the closing bracket.
    bool next_element();

    // The string's text; `scratch` holds it when escapes had to be decoded.
    std::string_view read_string(std::string& scratch);
    std::string read_string();
    Number read_number();
    bool read_bool();
    void read_null();
    void skip_value();

    // Only white space may follow the value.
    void finish();

    // Throws velk::Error with the message and the current position.
    [[noreturn]] void fail(std::string_view message) const;
    // Fails at the first byte of the next value.
    [[noreturn]] void fail_at_next(std::string_view message);
    // A short description of the next value ("string \"x\"", "integer `5`",
    // "map", …), consuming it; used for "invalid type" messages.
    std::string describe_next();

private:
    void skip_ws();
    char next_char_or_fail(const char* eof_message);
    void enter();
    void leave();

    std::string_view m_text;
    std::size_t m_pos = 0;
    // One per open container: whether its first member is still to come (it
    // has no comma before it). The size is the nesting depth.
    std::vector<bool> m_first;
};

class Writer {
public:
    explicit Writer(std::string& out) : m_out(out) {}

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name);
    void string(std::string_view text);
    void boolean(bool value);
    void null();
    void number(std::uint64_t value);
    void number(std::int64_t value);
    void number(double value);

private:
    void before_value();
    void next_member();
    void newline_indent();
    void open(char bracket);
    void close(char bracket);

    std::string& m_out;
    struct Level {
        bool empty = true;
    };
    std::vector<Level> m_levels;
    bool m_after_key = false;
};

// Appends `text` as a JSON string literal (quotes included).
void append_escaped(std::string& out, std::string_view text);

}  // namespace velk::json
