/*
 * Converts records to and from JSON in two forms: streamed text through json::Reader and
 * json::Writer, and an nlohmann::json value tree. Reading starts in from_json or from_value. These
 * wrap the input in a source: TextSource over the reader's current position, or TreeSource over a
 * node. The source goes to the shared read_value, which calls back into read_object and
 * read_array, and each member or element reaches its callback with a source of its own. Writing
 * recurses on the static type in write_value or to_value, visiting record fields in table order
 * and dropping any that left_out reports.
 */
#pragma once
// Records as JSON: the text form (pretty, keys in field order) through our
// pull reader and writer, and the value-tree form (nlohmann::json, keys
// sorted). All four operations are generic over the field tables.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <string_view>

#include "model/record_read.hpp"
#include "utils/fs.hpp"
#include "utils/json_text.hpp"

namespace velk::record {

// ---- Reading the text form ---------------------------------------------------

// In the one-key object form the variant is checked before its value.
using VariantCheck = bool (*)(std::string_view);
using UnknownVariant = std::string (*)(std::string_view);
// Tells whether text names an enumerator of E; the parsed enumerator is thrown away and only the
// success of enum_from_text counts.
template <TextEnum E>
bool is_variant(std::string_view text) {
    E ignored{};
    return enum_from_text(text, ignored);
}

// A source over a streaming reader: there is one reader position and no child nodes, so every
// member and element is handed this same object and must be consumed before the loop moves on.
class TextSource {
public:
    explicit TextSource(json::Reader& reader) : m_reader(reader) {}

    Kind kind();
    bool take_null();
    std::string read_string(std::string_view expected);
    bool read_bool(std::string_view expected);
    std::uint64_t read_u64(std::string_view expected);
    std::int64_t read_i64(std::string_view expected);
    double read_f64(std::string_view expected);
    // Unlike the tree sources, skipping must consume the value's tokens, because the reader's
    // position is the only state; read_record calls it for every unknown key.
    void skip() { m_reader.skip_value(); }
    [[noreturn]] void fail(std::string_view message) { m_reader.fail(message); }
    [[noreturn]] void fail_type(std::string_view expected);

    template <class F>
    void read_object(std::string_view expected, F&& on_member) {
        // The token is checked before begin_object so that a mismatch gives fail_type's message
        // naming what was expected; fail_type never returns.
        if (m_reader.peek() != json::Token::object) fail_type(expected);
        m_reader.begin_object();
        // One buffer is reused for every key, so the view passed to on_member is valid only during
        // that call.
        std::string key;
        while (m_reader.next_key(key)) on_member(std::string_view(key), *this);
    }

    template <class F>
    void read_array(std::string_view expected, F&& on_element) {
        if (m_reader.peek() != json::Token::array) fail_type(expected);
        m_reader.begin_array();
        while (m_reader.next_element()) on_element(*this);
    }

    template <TextEnum E>
    std::string read_enum_text() {
        // E's checker and message builder are passed as plain function pointers, so one
        // non-template implementation serves every enum type.
        return read_enum_text_impl(&is_variant<E>, &detail::unknown_variant<E>);
    }

private:
    std::string read_enum_text_impl(VariantCheck is_variant, UnknownVariant unknown);
    json::Reader& m_reader;
};

// ---- Reading the value-tree form ---------------------------------------------

class TreeSource {
public:
    // Holds a pointer to the node, not a copy; the tree must outlive this source and every child
    // made from it.
    explicit TreeSource(const nlohmann::json& value) : m_value(&value) {}

    Kind kind() const;
    // Nothing is consumed: a tree node is read in place, so this only reports whether it is null.
    bool take_null() const { return m_value->is_null(); }
    std::string read_string(std::string_view expected);
    bool read_bool(std::string_view expected);
    std::uint64_t read_u64(std::string_view expected);
    std::int64_t read_i64(std::string_view expected);
    double read_f64(std::string_view expected);
    void skip() {}
    [[noreturn]] void fail(std::string_view message) const;
    [[noreturn]] void fail_type(std::string_view expected) const;

    template <class F>
    void read_object(std::string_view expected, F&& on_member) {
        if (!m_value->is_object()) fail_type(expected);
        // Members come in the tree's own key order, and an object's keys are unique, so
        // read_record's duplicate check cannot fire for this form.
        for (auto it = m_value->begin(); it != m_value->end(); ++it) {
            TreeSource child(it.value());
            on_member(std::string_view(it.key()), child);
        }
    }

    template <class F>
    void read_array(std::string_view expected, F&& on_element) {
        if (!m_value->is_array()) fail_type(expected);
        for (const auto& element : *m_value) {
            TreeSource child(element);
            on_element(child);
        }
    }

    template <TextEnum E>
    std::string read_enum_text() {
        return read_enum_text_impl(&is_variant<E>, &detail::unknown_variant<E>);
    }

private:
    std::string read_enum_text_impl(VariantCheck is_variant, UnknownVariant unknown) const;
    const nlohmann::json* m_value;
};

// Describes a value-tree value for "invalid type" messages.
std::string describe(const nlohmann::json& value);

// ---- Writing -------------------------------------------------------------------

template <class T>
void write_value(json::Writer& out, const T& value) {
    // Branch order matters: an optional is unwrapped first, so an empty one becomes null wherever
    // it appears and a present one is written as its inner value.
    if constexpr (detail::is_optional<T>::value) {
        if (value) {
            write_value(out, *value);
        } else {
            out.null();
        }
    } else if constexpr (std::is_same_v<T, std::string>) {
        out.string(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        // Tested before the integral branches, since bool is an integral type and would otherwise
        // be written as a number.
        out.boolean(value);
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
        // Every unsigned width is widened to u64 and every signed width to i64, so a uint8_t
        // holding 200 is written as the number 200.
        out.number(static_cast<std::uint64_t>(value));
    } else if constexpr (std::is_integral_v<T>) {
        out.number(static_cast<std::int64_t>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        out.number(static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, Uuid>) {
        out.string(value.to_string());
    } else if constexpr (std::is_same_v<T, UtcTime>) {
        out.string(time::format_rfc3339(value));
    } else if constexpr (TextEnum<T>) {
        out.string(enum_text(value));
    } else if constexpr (detail::is_vector<T>::value) {
        out.begin_array();
        for (const auto& element : value) write_value(out, element);
        out.end_array();
    } else if constexpr (detail::is_string_map<T>::value) {
        out.begin_object();
        for (const auto& [key, element] : value) {
            out.key(key);
            write_value(out, element);
        }
        out.end_object();
    } else if constexpr (Record<T>) {
        out.begin_object();
        detail::for_each_field(T::fields(), [&](const auto& field, std::size_t) {
            // Only fields with the omitted_when_empty rule are dropped, and only when their
            // optional or container is empty; such a field holding an empty vector writes no key,
            // while a field without the rule writes [].
            if (detail::left_out(field, value.*(field.member))) return;
            out.key(field.name);
            write_value(out, value.*(field.member));
        });
        out.end_object();
    } else {
        static_assert(sizeof(T) == 0, "no writer for this member type");
    }
}

template <class T>
nlohmann::json to_value(const T& value) {
    if constexpr (detail::is_optional<T>::value) {
        // An empty optional gives JSON null; no branch here handles strings, booleans or numbers,
        // which reach nlohmann's own conversion at the end.
        return value ? to_value(*value) : nlohmann::json(nullptr);
    } else if constexpr (std::is_same_v<T, Uuid>) {
        return value.to_string();
    } else if constexpr (std::is_same_v<T, UtcTime>) {
        return time::format_rfc3339(value);
    } else if constexpr (TextEnum<T>) {
        return std::string(enum_text(value));
    } else if constexpr (detail::is_vector<T>::value) {
        auto array = nlohmann::json::array();
        for (const auto& element : value) array.push_back(to_value(element));
        return array;
    } else if constexpr (detail::is_string_map<T>::value) {
        auto object = nlohmann::json::object();
        for (const auto& [key, element] : value) object[key] = to_value(element);
        return object;
    } else if constexpr (Record<T>) {
        auto object = nlohmann::json::object();
        detail::for_each_field(T::fields(), [&](const auto& field, std::size_t) {
            if (detail::left_out(field, value.*(field.member))) return;
            // Fields are visited in table order, but the object keeps nlohmann's sorted key order.
            object[std::string(field.name)] = to_value(value.*(field.member));
        });
        return object;
    } else {
        return nlohmann::json(value);
    }
}

// ---- Public operations ---------------------------------------------------------

// The pretty text form without a final newline.
template <class T>
std::string to_json_pretty(const T& value) {
    std::string text;
    json::Writer writer(text);
    write_value(writer, value);
    return text;
}

// Reads the value the reader stands on.
template <class T>
T from_json(json::Reader& reader) {
    // The value starts value-initialized and is filled by read_value; fail never returns, so a
    // partly read value is never handed back.
    T value{};
    TextSource source(reader);
    read_value(source, value);
    return value;
}

// Reads a whole text: after the value only white space may follow.
template <class T>
T from_json(std::string_view text) {
    json::Reader reader(text);
    T value = from_json<T>(reader);
    reader.finish();
    return value;
}

template <class T>
T from_value(const nlohmann::json& tree) {
    // No trailing-input check is needed: the tree is already one complete value.
    T value{};
    TreeSource source(tree);
    read_value(source, value);
    return value;
}

// Pretty JSON followed by one "\n", replacing the file atomically.
void write_json_text(const std::filesystem::path& path, const std::string& pretty);

template <class T>
void write_json(const std::filesystem::path& path, const T& value) {
    write_json_text(path, to_json_pretty(value));
}

template <class T>
T read_json(const std::filesystem::path& path) {
    // The whole file is read into memory and parsed as one text, so anything after the value
    // fails.
    return from_json<T>(fs::read_file(path));
}

}  // namespace velk::record
