#pragma once
// Keys as prompts see them, and the decoder that turns the bytes of a
// terminal in raw mode (or of a pipe) into keys.

#include <functional>
#include <optional>

namespace velk::ui {

enum class KeyCode {
    character,  // a printable character, in `ch` (space included)
    enter,
    escape,
    backspace,
    del,
    tab,
    up,
    down,
    left,
    right,
    home,
    end,
    f1,
    interrupt,  // Ctrl-C
    control,    // Ctrl with a letter that has no key of its own: the letter, lower case, in `ch`
    unknown,
};

struct Key {
    KeyCode code = KeyCode::unknown;
    char32_t ch = 0;
    friend bool operator==(const Key&, const Key&) = default;
};

inline Key key(KeyCode code) { return {code, 0}; }
inline Key control_key(char32_t letter) { return {KeyCode::control, letter}; }

// What a keyboard reports of a key: a full-screen view acts on presses only.
enum class KeyKind { press, repeat, release };
struct KeyEvent {
    Key key;
    KeyKind kind = KeyKind::press;
};
inline Key char_key(char32_t ch) { return {KeyCode::character, ch}; }

// Decodes keys from a byte source. The source returns the next byte (0-255),
// k_end when the input is closed, or k_timeout when no byte came within the
// given milliseconds (a negative wait blocks). A lone Escape is told from
// the start of an escape sequence by whether more bytes follow at once.
class KeyDecoder {
public:
    static constexpr int k_end = -1;
    static constexpr int k_timeout = -2;
    using Source = std::function<int(int wait_ms)>;

    explicit KeyDecoder(Source source) : m_source(std::move(source)) {}

    // The next key; none when the input is closed, or when `wait_ms` (not
    // negative) passed without a key.
    std::optional<Key> next(int wait_ms = -1);
    bool closed() const { return m_closed; }

private:
    int byte(int wait_ms);

    Source m_source;
    int m_pending = k_timeout;
    bool m_closed = false;
};

}  // namespace velk::ui
