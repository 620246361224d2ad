#pragma once
// Records from TOML 1.1 text. toml++ builds the document (it refuses a key
// defined twice itself); TomlSource then walks its tables for the shared
// record reader. toml++ is used header-only with its TOML 1.1 forms switched
// on: the packaged shared build has them off, and a header-only reader also
// keeps one more shared library out of every start of the program.
//
// toml++ keeps a table's keys sorted; the source hands them to the reader in
// the order they stand in the text, so the first of several faults is the
// first one written. Failures name the line and column of the value.

#ifndef TOML_HEADER_ONLY
#define TOML_HEADER_ONLY 1
#endif
#ifndef TOML_ENABLE_UNRELEASED_FEATURES
#define TOML_ENABLE_UNRELEASED_FEATURES 1
#endif
#include <toml++/toml.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/record_read.hpp"

namespace velk::record {

class TomlSource {
public:
    explicit TomlSource(const toml::node& node) : m_node(&node) {}

    Kind kind() const;
    // TOML has no null.
    bool take_null() const { return false; }
    std::string read_string(std::string_view expected) const;
    bool read_bool(std::string_view expected) const;
    std::uint64_t read_u64(std::string_view expected) const;
    std::int64_t read_i64(std::string_view expected) const;
    double read_f64(std::string_view expected) const;
    void skip() const {}
    [[noreturn]] void fail(std::string_view message) const;
    [[noreturn]] void fail_type(std::string_view expected) const;

    template <class F>
    void read_object(std::string_view expected, F&& on_member) const {
        const toml::table* table = m_node->as_table();
        if (!table) fail_type(expected);
        std::vector<std::pair<const toml::key*, const toml::node*>> members;
        for (const auto& [key, value] : *table) members.emplace_back(&key, &value);
        std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
            const auto& x = a.first->source().begin;
            const auto& y = b.first->source().begin;
            return x.line != y.line ? x.line < y.line : x.column < y.column;
        });
        for (const auto& [key, value] : members) {
            TomlSource child(*value);
            on_member(key->str(), child);
        }
    }

    template <class F>
    void read_array(std::string_view expected, F&& on_element) const {
        const toml::array* array = m_node->as_array();
        if (!array) fail_type(expected);
        for (const auto& element : *array) {
            TomlSource child(element);
            on_element(child);
        }
    }

    template <TextEnum E>
    std::string read_enum_text() const {
        return read_string("a string");
    }

private:
    std::string describe() const;
    const toml::node* m_node;
};

// Parses TOML text; a syntax error carries toml++'s message and position.
toml::table parse_toml(std::string_view text);

template <class T>
T from_toml(std::string_view text) {
    toml::table root = parse_toml(text);
    T value{};
    TomlSource source(root);
    read_value(source, value);
    return value;
}

}  // namespace velk::record
