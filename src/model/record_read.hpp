#pragma once
// The generic record reader.
//
// One set of templates reads every record, from every format, by walking the
// record's field table (record.hpp). A format is a "source" adapter over the
// value the reader stands on; the JSON text source (record_json.hpp) streams
// through the text, the value-tree and YAML sources wrap a node. A source
// offers:
//
//   kind()                        what the value is (Kind)
//   take_null()                   consumes a null and says so
//   read_string/read_bool/read_u64/read_i64/read_f64(expected)
//                                 the scalar, or "invalid type: …, expected …"
//   read_object(expected, f)      f(key, child) per member, in the source's order
//   read_array(expected, f)       f(child) per element
//   read_enum_text(e)             the text naming an enumerator (format rules
//                                 for the one-key object form live here)
//   skip()                        consumes a value unread
//   fail(message)                 throws, adding the position where there is one
//
// Reading rules shared by all formats: unknown keys are skipped, a key given
// twice fails with "duplicate field `{}`", the first missing required field in
// table order with "missing field `{}`", and a record that is not a map with
// "invalid type: {}, expected struct {}". The first error ends the read.

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "model/record.hpp"
#include "utils/time.hpp"
#include "utils/uuid.hpp"

namespace velk::record {

enum class Kind { null, boolean, number, string, object, array };

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};

template <class T>
struct is_string_map : std::false_type {};
template <class V, class C, class A>
struct is_string_map<std::map<std::string, V, C, A>> : std::true_type {};

template <class T>
concept ArrayForm = Record<T> && requires {
    requires T::accepts_array;
};

template <class Tuple, class F>
constexpr void for_each_field(const Tuple& fields, F&& f) {
    std::apply([&](const auto&... each) {
        std::size_t index = 0;
        (f(each, index++), ...);
    }, fields);
}

template <class T>
struct is_variant : std::false_type {};
template <class... Ts>
struct is_variant<std::variant<Ts...>> : std::true_type {};

// Whether the writers leave this field's value out.
template <class F, class M>
bool left_out(const F& field, const M& value) {
    if (field.rule != Rule::omitted_when_empty) return false;
    if constexpr (is_optional<M>::value) {
        return !value.has_value();
    } else if constexpr (requires { value.empty(); }) {
        return value.empty();
    } else {
        return false;
    }
}

template <class Tuple>
constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<Tuple>>;

template <TextEnum E>
std::string unknown_variant(std::string_view text) {
    std::string list;
    for (auto each : EnumTexts<E>::texts) {
        if (!list.empty()) list += ", ";
        list += fmt::format("`{}`", each);
    }
    return fmt::format("unknown variant `{}`, expected one of {}", text, list);
}

// What the "expected" part of a type error says for each value type.
template <class T>
constexpr std::string_view expected_name() {
    if constexpr (std::is_same_v<T, std::string>) return "a string";
    else if constexpr (std::is_same_v<T, bool>) return "a boolean";
    else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
    else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
    else if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
    else if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
    else if constexpr (std::is_same_v<T, std::int64_t>) return "i64";
    else if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
    else if constexpr (std::is_same_v<T, std::int16_t>) return "i16";
    else if constexpr (std::is_same_v<T, std::int8_t>) return "i8";
    else if constexpr (std::is_floating_point_v<T>) return "f64";
    else return "a value";
}

}  // namespace detail

template <class Src, class T>
void read_value(Src& src, T& out);

template <class Src, Record T>
void read_record_fields_from_array(Src& src, T& out, const std::string& expected) {
    constexpr auto fields = T::fields();
    constexpr std::size_t count = detail::field_count<decltype(fields)>;
    std::size_t index = 0;
    src.read_array(expected, [&](Src& element) {
        if (index >= count) {
            element.fail(fmt::format("invalid length {}, expected fewer elements in array", index + 1));
        }
        detail::for_each_field(fields, [&](const auto& field, std::size_t i) {
            if (i == index) read_value(element, out.*(field.member));
        });
        ++index;
    });
    if (index < count) {
        detail::for_each_field(fields, [&](const auto& field, std::size_t i) {
            if (i >= index && field.rule == Rule::required) {
                src.fail(fmt::format("invalid length {}, expected struct {} with {} elements", index,
                                     T::record_name, count));
            }
        });
    }
}

template <class Src, Record T>
void read_record(Src& src, T& out) {
    constexpr auto fields = T::fields();
    constexpr std::size_t count = detail::field_count<decltype(fields)>;
    const std::string expected = fmt::format("struct {}", T::record_name);
    if constexpr (detail::ArrayForm<T>) {
        if (src.kind() == Kind::array) {
            read_record_fields_from_array(src, out, expected);
            return;
        }
    }
    std::array<bool, count> seen{};
    src.read_object(expected, [&](std::string_view key, Src& value) {
        bool matched = false;
        detail::for_each_field(fields, [&](const auto& field, std::size_t i) {
            if (matched || field.name != key) return;
            matched = true;
            if (seen[i]) value.fail(fmt::format("duplicate field `{}`", key));
            seen[i] = true;
            read_value(value, out.*(field.member));
        });
        if (!matched) value.skip();
    });
    detail::for_each_field(fields, [&](const auto& field, std::size_t i) {
        if (!seen[i] && field.rule == Rule::required) src.fail(fmt::format("missing field `{}`", field.name));
    });
}

// A string read through its own parser, whose message becomes the reader's.
template <class Src, class Parse>
auto read_parsed(Src& src, std::string_view expected, Parse parse) {
    auto text = src.read_string(expected);
    try {
        return parse(text);
    } catch (const std::exception& e) {
        src.fail(e.what());
    }
}

// A type whose reading the field table cannot say (an untagged choice of
// forms, say) declares `read_custom(source, value)` beside itself for the
// formats it is read from; it is found by argument-dependent lookup.
template <class Src, class T>
void read_value(Src& src, T& out) {
    if constexpr (requires { read_custom(src, out); }) {
        read_custom(src, out);
    } else if constexpr (detail::is_optional<T>::value) {
        if (src.take_null()) {
            out.reset();
        } else {
            typename T::value_type inner{};
            read_value(src, inner);
            out = std::move(inner);
        }
    } else if constexpr (std::is_same_v<T, std::string>) {
        out = src.read_string(detail::expected_name<T>());
    } else if constexpr (std::is_same_v<T, bool>) {
        out = src.read_bool(detail::expected_name<T>());
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
        auto value = src.read_u64(detail::expected_name<T>());
        if (value > std::numeric_limits<T>::max()) {
            src.fail(fmt::format("invalid value: integer `{}`, expected {}", value, detail::expected_name<T>()));
        }
        out = static_cast<T>(value);
    } else if constexpr (std::is_integral_v<T>) {
        auto value = src.read_i64(detail::expected_name<T>());
        if (value > std::numeric_limits<T>::max() || value < std::numeric_limits<T>::min()) {
            src.fail(fmt::format("invalid value: integer `{}`, expected {}", value, detail::expected_name<T>()));
        }
        out = static_cast<T>(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        out = static_cast<T>(src.read_f64(detail::expected_name<T>()));
    } else if constexpr (std::is_same_v<T, Uuid>) {
        out = read_parsed(src, "a formatted UUID string", uuid::parse);
    } else if constexpr (std::is_same_v<T, UtcTime>) {
        out = read_parsed(src, "an RFC 3339 formatted date and time string", time::parse_rfc3339);
    } else if constexpr (TextEnum<T>) {
        auto text = src.template read_enum_text<T>();
        if (!enum_from_text(text, out)) src.fail(detail::unknown_variant<T>(text));
    } else if constexpr (detail::is_vector<T>::value) {
        out.clear();
        src.read_array("a sequence", [&](Src& element) {
            typename T::value_type item{};
            read_value(element, item);
            out.push_back(std::move(item));
        });
    } else if constexpr (detail::is_string_map<T>::value) {
        out.clear();
        src.read_object("a map", [&](std::string_view key, Src& value) {
            typename T::mapped_type item{};
            read_value(value, item);
            out.insert_or_assign(std::string(key), std::move(item));
        });
    } else if constexpr (Record<T>) {
        T record{};
        read_record(src, record);
        out = std::move(record);
    } else {
        static_assert(sizeof(T) == 0, "no reader for this member type");
    }
}

// Parses the digits of an integer written in decimal; false when they do not
// fit.
inline bool parse_decimal_u64(std::string_view digits, std::uint64_t& out) {
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return ec == std::errc() && end == digits.data() + digits.size();
}

}  // namespace velk::record
