#include "ui/keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk::ui {
namespace {

// Bytes as a terminal would deliver them; "|" marks a pause longer than an
// escape sequence may take.
std::vector<Key> decode(const std::string& bytes) {
    std::size_t pos = 0;
    KeyDecoder decoder([&](int wait_ms) {
        if (pos < bytes.size() && bytes[pos] == '|') {
            if (wait_ms >= 0) return KeyDecoder::k_timeout;
            ++pos;
        }
        if (pos >= bytes.size()) return wait_ms >= 0 ? KeyDecoder::k_timeout : KeyDecoder::k_end;
        return static_cast<int>(static_cast<unsigned char>(bytes[pos++]));
    });
    std::vector<Key> keys;
    while (auto k = decoder.next()) keys.push_back(*k);
    return keys;
}

TEST(KeyDecoder, Table) {
    struct Case {
        std::string bytes;
        std::vector<Key> keys;
    };
    const Case cases[] = {
        {"ab", {char_key('a'), char_key('b')}},
        {" ", {char_key(' ')}},
        {"\r", {key(KeyCode::enter)}},
        {"\n", {key(KeyCode::enter)}},
        {"x\r\ny\n", {char_key('x'), key(KeyCode::enter), char_key('y'), key(KeyCode::enter)}},
        {"\r\r", {key(KeyCode::enter), key(KeyCode::enter)}},
        {"\x7f\x08", {key(KeyCode::backspace), key(KeyCode::backspace)}},
        {"\x03", {key(KeyCode::interrupt)}},
        // Ctrl with a letter: the letter, unless the byte is a key of its own (Tab, Enter, Backspace).
        {"\x11\x01\x1a\x1c", {control_key('q'), control_key('a'), control_key('z'), key(KeyCode::unknown)}},
        {"\x1b[A\x1b[B\x1b[C\x1b[D", {key(KeyCode::up), key(KeyCode::down), key(KeyCode::right), key(KeyCode::left)}},
        {"\x1bOA", {key(KeyCode::up)}},
        {"\x1b[3~\x1b[H\x1b[4~", {key(KeyCode::del), key(KeyCode::home), key(KeyCode::end)}},
        {"\x1b", {key(KeyCode::escape)}},
        {"\x1b|a", {key(KeyCode::escape), char_key('a')}},
        {"\x1b\r", {key(KeyCode::escape), key(KeyCode::enter)}},
        {"\x1b|\x1b[A", {key(KeyCode::escape), key(KeyCode::up)}},
        {"\x1b[1;5A", {key(KeyCode::up)}},  // modifiers are ignored
        // F1 as xterm, VT100, rxvt and the Linux console send it; other function keys are unknown.
        {"\x1bOP\x1b[11~\x1b[[A\x1b[1;2P", {key(KeyCode::f1), key(KeyCode::f1), key(KeyCode::f1), key(KeyCode::f1)}},
        {"\x1bOQ\x1b[[B\x1b[15~", {key(KeyCode::unknown), key(KeyCode::unknown), key(KeyCode::unknown)}},
        {"ð📡", {char_key(U'ð'), char_key(U'📡')}},
        {"\xc3", {}},  // input closed inside a character
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << testing::PrintToString(c.bytes);
}

TEST(KeyDecoder, WaitsNoLongerThanAsked) {
    std::vector<int> waits;
    std::string bytes = "q";
    std::size_t pos = 0;
    KeyDecoder decoder([&](int wait_ms) {
        waits.push_back(wait_ms);
        if (waits.size() == 1) return KeyDecoder::k_timeout;
        return pos < bytes.size() ? static_cast<int>(bytes[pos++]) : KeyDecoder::k_end;
    });
    EXPECT_EQ(decoder.next(250), std::nullopt);
    EXPECT_FALSE(decoder.closed());
    EXPECT_EQ(decoder.next(250), char_key('q'));
    EXPECT_EQ(decoder.next(250), std::nullopt);
    EXPECT_TRUE(decoder.closed());
    EXPECT_EQ(waits, (std::vector<int>{250, 250, 250}));
}

}  // namespace
}  // namespace velk::ui
