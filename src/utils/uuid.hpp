#pragma once
// 128-bit UUIDs: parsing of the accepted text shapes, the lowercase
// hyphenated text form, and random version-4 ids.

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace velk {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    // 36 lowercase hexadecimal characters in groups of 8-4-4-4-12.
    std::string to_string() const;

    friend auto operator<=>(const Uuid&, const Uuid&) = default;
    friend bool operator==(const Uuid&, const Uuid&) = default;
};

namespace uuid {

// A random version-4 UUID from the system's cryptographic generator.
Uuid new_v4();

// Accepts 32 bare hex digits, the hyphenated form, the hyphenated form in
// braces and the "urn:uuid:" form; digits of either case. Throws velk::Error
// with the parser's message otherwise.
Uuid parse(std::string_view text);

}  // namespace uuid
}  // namespace velk
