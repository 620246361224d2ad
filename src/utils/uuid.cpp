#include "utils/uuid.hpp"

#include <fmt/format.h>

#include "base/error.hpp"
#include "utils/random.hpp"

namespace velk {

std::string Uuid::to_string() const {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 0xF];
    }
    return out;
}

namespace uuid {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

[[noreturn]] void bad_char(std::string_view text, std::size_t at) {
    throw Error(fmt::format(
        "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `{}` at {}",
        text[at], at + 1));
}

}  // namespace

Uuid new_v4() {
    Uuid id;
    random::fill(id.bytes);
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);
    return id;
}

Uuid parse(std::string_view text) {
    std::size_t offset = 0;
    std::string_view body = text;
    bool hyphens = true;
    switch (text.size()) {
        case 32: hyphens = false; break;
        case 36: break;
        case 38:
            if (text.front() != '{') bad_char(text, 0);
            if (text.back() != '}') bad_char(text, 37);
            offset = 1;
            body = text.substr(1, 36);
            break;
        case 45:
            for (std::size_t i = 0; i < 9; ++i) {
                if (text[i] != "urn:uuid:"[i]) bad_char(text, i);
            }
            offset = 9;
            body = text.substr(9);
            break;
        default:
            throw Error(fmt::format("invalid length: expected length 32 for simple format, found {}", text.size()));
    }
    Uuid id;
    std::size_t nibble = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        bool hyphen_place = hyphens && (i == 8 || i == 13 || i == 18 || i == 23);
        if (hyphen_place) {
            if (c != '-') {
                throw Error(fmt::format("invalid group length: expected a hyphen at {}, found `{}`", offset + i + 1, c));
            }
            continue;
        }
        int v = hex_value(c);
        if (v < 0) bad_char(text, offset + i);
        id.bytes[nibble / 2] = static_cast<std::uint8_t>(id.bytes[nibble / 2] | (nibble % 2 ? v : v << 4));
        ++nibble;
    }
    return id;
}

}  // namespace uuid
}  // namespace velk
