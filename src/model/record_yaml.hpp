#pragma once
// Records as YAML. Reading goes through yaml-cpp's node tree with our own
// scalar rules: a plain scalar is null ("null", "~" or nothing), a boolean
// only when it is exactly "true" or "false", a number when it looks like one,
// and text otherwise; a quoted scalar is always text. yaml-cpp keeps a key
// given twice, so the shared reader sees both and reports the duplicate.
//
// Writing is our own emitter, so the text is fixed: block style, every field
// written unless its rule leaves it out when empty, "null" for an absent
// value, a choice of forms (std::variant) in the form it holds, "[]" and "{}" for empty lists and maps,
// and a text double-quoted whenever a YAML reader would not read the plain
// scalar back as the same text.

#include <yaml-cpp/yaml.h>

#include <string>
#include <string_view>

#include "model/record_read.hpp"

namespace velk::record {

class YamlSource {
public:
    explicit YamlSource(const YAML::Node& node) : m_node(node) {}

    Kind kind() const;
    bool take_null() const { return kind() == Kind::null; }
    std::string read_string(std::string_view expected) const;
    // Any scalar but null as written: a plain 8080 or true is that text.
    std::string read_scalar_text(std::string_view expected) const;
    bool read_bool(std::string_view expected) const;
    std::uint64_t read_u64(std::string_view expected) const;
    std::int64_t read_i64(std::string_view expected) const;
    double read_f64(std::string_view expected) const;
    void skip() const {}
    [[noreturn]] void fail(std::string_view message) const;
    [[noreturn]] void fail_type(std::string_view expected) const;

    template <class F>
    void read_object(std::string_view expected, F&& on_member) const {
        if (!m_node.IsMap()) fail_type(expected);
        for (auto it = m_node.begin(); it != m_node.end(); ++it) {
            std::string key = key_text(it->first);
            YamlSource child(it->second);
            on_member(std::string_view(key), child);
        }
    }

    template <class F>
    void read_array(std::string_view expected, F&& on_element) const {
        if (!m_node.IsSequence()) fail_type(expected);
        for (auto it = m_node.begin(); it != m_node.end(); ++it) {
            YamlSource child(*it);
            on_element(child);
        }
    }

    template <TextEnum E>
    std::string read_enum_text() const {
        if (kind() == Kind::string) return m_node.Scalar();
        if (!m_node.IsMap()) fail_type("string or map");
        if (m_node.size() != 1) fail("invalid value: map, expected map with a single key");
        auto it = m_node.begin();
        std::string key = key_text(it->first);
        E ignored{};
        if (!enum_from_text(key, ignored)) YamlSource(it->first).fail(detail::unknown_variant<E>(key));
        YamlSource value(it->second);
        if (!value.take_null()) value.fail_type("unit variant");
        return key;
    }

private:
    std::string key_text(const YAML::Node& key) const;
    std::string describe() const;

    YAML::Node m_node;
};

// Parses YAML text into a node; syntax errors carry their position.
YAML::Node parse_yaml(std::string_view text);

template <class T>
T from_yaml(std::string_view text) {
    YAML::Node root = parse_yaml(text);
    T value{};
    YamlSource source(root);
    read_value(source, value);
    return value;
}

// ---- Writing -------------------------------------------------------------------

// The text as a YAML scalar: plain when a reader reads it back as the same
// text, otherwise double-quoted with escapes.
std::string yaml_scalar(std::string_view text);

namespace yaml_detail {

inline void line_end_scalar(std::string& out, std::string_view scalar) {
    out += ' ';
    out += scalar;
    out += '\n';
}

template <class T>
void write_node(std::string& out, const T& value, std::size_t indent);

template <Record T>
void write_mapping(std::string& out, const T& value, std::size_t indent) {
    detail::for_each_field(T::fields(), [&](const auto& field, std::size_t) {
        if (detail::left_out(field, value.*(field.member))) return;
        out.append(indent, ' ');
        out += yaml_scalar(field.name);
        out += ':';
        write_node(out, value.*(field.member), indent);
    });
}

// Writes a value that follows "key:" (or "-") on the current line: a scalar
// after a blank, a non-empty collection on the next lines, indented.
template <class T>
void write_node(std::string& out, const T& value, std::size_t indent) {
    if constexpr (detail::is_optional<T>::value) {
        if (value) {
            write_node(out, *value, indent);
        } else {
            line_end_scalar(out, "null");
        }
    } else if constexpr (detail::is_variant<T>::value) {
        std::visit([&](const auto& form) { write_node(out, form, indent); }, value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        line_end_scalar(out, yaml_scalar(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        line_end_scalar(out, value ? "true" : "false");
    } else if constexpr (std::is_integral_v<T> || std::is_floating_point_v<T>) {
        line_end_scalar(out, fmt::format("{}", value));
    } else if constexpr (std::is_same_v<T, Uuid>) {
        line_end_scalar(out, value.to_string());
    } else if constexpr (std::is_same_v<T, UtcTime>) {
        line_end_scalar(out, yaml_scalar(time::format_rfc3339(value)));
    } else if constexpr (TextEnum<T>) {
        line_end_scalar(out, yaml_scalar(enum_text(value)));
    } else if constexpr (detail::is_vector<T>::value) {
        if (value.empty()) {
            line_end_scalar(out, "[]");
            return;
        }
        out += '\n';
        for (const auto& element : value) {
            using E = std::remove_cvref_t<decltype(element)>;
            if constexpr (Record<E>) {
                // "- " then the element's mapping, its first key on the dash line.
                std::string body;
                write_mapping(body, element, indent + 4);
                out.append(indent + 2, ' ');
                out += "- ";
                out.append(body, indent + 4, std::string::npos);
            } else {
                out.append(indent + 2, ' ');
                out += '-';
                write_node(out, element, indent + 2);
            }
        }
    } else if constexpr (detail::is_string_map<T>::value) {
        if (value.empty()) {
            line_end_scalar(out, "{}");
            return;
        }
        out += '\n';
        for (const auto& [key, element] : value) {
            out.append(indent + 2, ' ');
            out += yaml_scalar(key);
            out += ':';
            write_node(out, element, indent + 2);
        }
    } else if constexpr (Record<T>) {
        if constexpr (detail::field_count<decltype(T::fields())> == 0) {
            line_end_scalar(out, "{}");
        } else {
            out += '\n';
            write_mapping(out, value, indent + 2);
        }
    } else {
        static_assert(sizeof(T) == 0, "no YAML writer for this member type");
    }
}

}  // namespace yaml_detail

// A record as a block-style YAML document ending with a line break.
template <Record T>
std::string to_yaml(const T& value) {
    std::string out;
    yaml_detail::write_mapping(out, value, 0);
    return out;
}

}  // namespace velk::record
