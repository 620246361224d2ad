/*
 * Implements the two value sources the generic record readers pull from. TextSource reads tokens
 * straight from a streaming json::Reader, and TreeSource reads an already parsed nlohmann::json
 * value. Both offer the same calls: kind, typed reads that take the expected type's name, and enum
 * text. Both word their failures as "invalid type: <found>, expected <what>". TextSource fails
 * through the reader's fail calls, while TreeSource throws Error directly. write_json_text stores
 * pretty-printed JSON with a trailing newline.
 */
#include "model/record_json.hpp"

#include "base/error.hpp"
#include "utils/fs.hpp"

namespace velk::record {

// ---- TextSource ----------------------------------------------------------------

Kind TextSource::kind() {
    switch (m_reader.peek()) {
        case json::Token::object: return Kind::object;
        case json::Token::array: return Kind::array;
        case json::Token::string: return Kind::string;
        case json::Token::number: return Kind::number;
        case json::Token::boolean: return Kind::boolean;
        case json::Token::null: return Kind::null;
    }
    // Reached only if peek yields a token outside the listed ones; it is treated as null.
    return Kind::null;
}

// Consumes a null only when one is next, so a caller can test for an absent value and move past it
// in one call.
bool TextSource::take_null() {
    if (m_reader.peek() != json::Token::null) return false;
    m_reader.read_null();
    return true;
}

void TextSource::fail_type(std::string_view expected) {
    auto found = m_reader.describe_next();
    m_reader.fail(fmt::format("invalid type: {}, expected {}", found, expected));
}

std::string TextSource::read_string(std::string_view expected) {
    if (m_reader.peek() != json::Token::string) fail_type(expected);
    return m_reader.read_string();
}

bool TextSource::read_bool(std::string_view expected) {
    if (m_reader.peek() != json::Token::boolean) fail_type(expected);
    return m_reader.read_bool();
}

std::uint64_t TextSource::read_u64(std::string_view expected) {
    if (m_reader.peek() != json::Token::number) fail_type(expected);
    auto number = m_reader.read_number();
    // Worked out before the checks and used only in the failure message.
    const char* kind = number.integral ? "integer" : "floating point";
    std::uint64_t value = 0;
    // Rejects fractions, negatives and any text parse_decimal_u64 refuses. For example, -3 gives
    // "invalid type: integer `-3`, expected …" and 2.5 gives "invalid type: floating point `2.5`,
    // expected …".
    if (!number.integral || number.negative || !parse_decimal_u64(number.text, value)) {
        m_reader.fail(fmt::format("invalid type: {} `{}`, expected {}", kind, number.text, expected));
    }
    return value;
}

std::int64_t TextSource::read_i64(std::string_view expected) {
    if (m_reader.peek() != json::Token::number) fail_type(expected);
    auto number = m_reader.read_number();
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(number.text.data(), number.text.data() + number.text.size(), value);
    // from_chars must consume the whole text. An integral value beyond the int64 range, e.g.
    // 9223372036854775808, sets ec and fails with "integer".
    if (!number.integral || ec != std::errc() || end != number.text.data() + number.text.size()) {
        m_reader.fail(fmt::format("invalid type: {} `{}`, expected {}", number.integral ? "integer" : "floating point",
                                  number.text, expected));
    }
    return value;
}

double TextSource::read_f64(std::string_view expected) {
    if (m_reader.peek() != json::Token::number) fail_type(expected);
    auto number = m_reader.read_number();
    double value = 0;
    auto [end, ec] = std::from_chars(number.text.data(), number.text.data() + number.text.size(), value);
    // Integers are accepted too, since from_chars reads 3 as 3.0. Text that from_chars cannot read
    // in full, such as 1e400 (out of range), fails with "invalid value" rather than "invalid
    // type".
    if (ec != std::errc() || end != number.text.data() + number.text.size()) {
        m_reader.fail(fmt::format("invalid value: floating point `{}`, expected {}", number.text, expected));
    }
    return value;
}

// The enumerator's text: a string, or a map with one key whose value is null.
// Anything else is a syntax error of the text form ("expected value").
std::string TextSource::read_enum_text_impl(VariantCheck is_variant, UnknownVariant unknown) {
    auto token = m_reader.peek();
    // A plain string is returned as it is; only the map form is checked against is_variant here.
    if (token == json::Token::string) return m_reader.read_string();
    if (token != json::Token::object) m_reader.fail_at_next("expected value");
    m_reader.begin_object();
    std::string key;
    // An empty map {} has no key and fails as a syntax error.
    if (!m_reader.next_key(key)) m_reader.fail("expected value");
    // The caller supplies both the variant test and the unknown-key message, so this code serves
    // any enumeration.
    if (!is_variant(key)) m_reader.fail(unknown(key));
    // A key carrying a value, as in {"a": 1}, fails: a unit variant must hold null.
    if (m_reader.peek() != json::Token::null) {
        auto found = m_reader.describe_next();
        m_reader.fail(fmt::format("invalid type: {}, expected unit variant", found));
    }
    m_reader.read_null();
    std::string second;
    // Only the end of the map is accepted next, so a second key, as in {"a": null, "b": null},
    // fails.
    if (m_reader.next_key(second)) m_reader.fail("expected value");
    return key;
}

// ---- TreeSource ----------------------------------------------------------------

std::string describe(const nlohmann::json& value) {
    // Words a tree value for error messages. For example, 7 becomes "integer `7`", true becomes
    // "boolean `true`" and {} becomes "map".
    switch (value.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case nlohmann::json::value_t::string: return fmt::format("string \"{}\"", value.get_ref<const std::string&>());
        case nlohmann::json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case nlohmann::json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
        case nlohmann::json::value_t::number_float: return fmt::format("floating point `{}`", value.get<double>());
        case nlohmann::json::value_t::object: return "map";
        case nlohmann::json::value_t::array: return "sequence";
        default: return "value";
    }
}

Kind TreeSource::kind() const {
    switch (m_value->type()) {
        case nlohmann::json::value_t::null: return Kind::null;
        case nlohmann::json::value_t::boolean: return Kind::boolean;
        case nlohmann::json::value_t::string: return Kind::string;
        case nlohmann::json::value_t::object: return Kind::object;
        case nlohmann::json::value_t::array: return Kind::array;
        // All three nlohmann number kinds report as number; the typed reads tell them apart.
        default: return Kind::number;
    }
}

void TreeSource::fail(std::string_view message) const { throw Error(std::string(message)); }

void TreeSource::fail_type(std::string_view expected) const {
    fail(fmt::format("invalid type: {}, expected {}", describe(*m_value), expected));
}

std::string TreeSource::read_string(std::string_view expected) {
    if (!m_value->is_string()) fail_type(expected);
    return m_value->get<std::string>();
}

bool TreeSource::read_bool(std::string_view expected) {
    if (!m_value->is_boolean()) fail_type(expected);
    return m_value->get<bool>();
}

std::uint64_t TreeSource::read_u64(std::string_view expected) {
    if (m_value->is_number_unsigned()) return m_value->get<std::uint64_t>();
    // Trees built in code hold small counts as signed numbers.
    if (m_value->is_number_integer() && m_value->get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(m_value->get<std::int64_t>());
    }
    // fail_type always throws through fail, so control never falls off the end without a value.
    fail_type(expected);
}

std::int64_t TreeSource::read_i64(std::string_view expected) {
    if (m_value->is_number_integer()) {
        // nlohmann counts unsigned numbers as integers too. Values above INT64_MAX, e.g.
        // 9223372036854775808, are stopped here with "invalid value" before the signed conversion.
        if (m_value->is_number_unsigned() &&
            m_value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            fail(fmt::format("invalid value: {}, expected {}", describe(*m_value), expected));
        }
        return m_value->get<std::int64_t>();
    }
    // Strings, floats and other kinds fail as an invalid type; this call throws.
    fail_type(expected);
}

double TreeSource::read_f64(std::string_view expected) {
    // Any number kind (signed, unsigned or floating) converts to double.
    if (!m_value->is_number()) fail_type(expected);
    return m_value->get<double>();
}

std::string TreeSource::read_enum_text_impl(VariantCheck is_variant, UnknownVariant unknown) const {
    if (m_value->is_string()) return m_value->get<std::string>();
    if (!m_value->is_object()) fail_type("string or map");
    // Both {} and a map with two or more keys fail here.
    if (m_value->size() != 1) fail("invalid value: map, expected map with a single key");
    auto it = m_value->begin();
    if (!is_variant(it.key())) fail(unknown(it.key()));
    // The single key must hold null, so {"a": 1} fails as "invalid type: integer `1`, expected
    // unit variant".
    if (!it.value().is_null()) {
        fail(fmt::format("invalid type: {}, expected unit variant", describe(it.value())));
    }
    return it.key();
}

// ---- Files ---------------------------------------------------------------------

void write_json_text(const std::filesystem::path& path, const std::string& pretty) {
    std::string content;
    // Reserving room for the text plus one newline avoids a reallocation when the newline is
    // appended.
    content.reserve(pretty.size() + 1);
    content += pretty;
    content += '\n';
    fs::write_file(path, content);
}

}  // namespace velk::record
