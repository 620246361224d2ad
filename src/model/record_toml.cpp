/*
 * Implements TomlSource's scalar reads and failures over a toml++ node, and parse_toml, which
 * turns toml++ parse errors into Error. Every failure passes through fail, which adds the node's
 * line and column through at() when toml++ recorded them. Type checks rely on toml++'s as_*
 * accessors returning null for a node of another type, and then report through fail_type with
 * describe()'s account of what was found.
 */
#include "model/record_toml.hpp"

#include <fmt/format.h>

#include "base/error.hpp"

namespace velk::record {
namespace {

std::string at(std::string_view message, const toml::source_region& where) {
    // A region whose line is 0 carries no position, so the message is left bare.
    if (where.begin.line == 0) return std::string(message);
    return fmt::format("{} at line {} column {}", message, where.begin.line, where.begin.column);
}

}  // namespace

toml::table parse_toml(std::string_view text) {
    try {
        return toml::parse(text);
    } catch (const toml::parse_error& e) {
        // The parse error's description and the start of its region become one Error message.
        throw Error(at(e.description(), e.source()));
    }
}

Kind TomlSource::kind() const {
    switch (m_node->type()) {
        case toml::node_type::table: return Kind::object;
        case toml::node_type::array: return Kind::array;
        case toml::node_type::boolean: return Kind::boolean;
        case toml::node_type::integer:
        case toml::node_type::floating_point: return Kind::number;
        // Strings, and also dates, times and date-times, report Kind::string.
        default: return Kind::string;
    }
}

std::string TomlSource::describe() const {
    switch (m_node->type()) {
        case toml::node_type::table: return "map";
        case toml::node_type::array: return "sequence";
        case toml::node_type::string: return fmt::format("string \"{}\"", m_node->as_string()->get());
        case toml::node_type::integer: return fmt::format("integer `{}`", m_node->as_integer()->get());
        case toml::node_type::floating_point:
            return fmt::format("floating point `{}`", m_node->as_floating_point()->get());
        case toml::node_type::boolean: return fmt::format("boolean `{}`", m_node->as_boolean()->get());
        case toml::node_type::date: return "date";
        case toml::node_type::time: return "time";
        case toml::node_type::date_time: return "date-time";
        default: return "value";
    }
}

void TomlSource::fail(std::string_view message) const { throw Error(at(message, m_node->source())); }

void TomlSource::fail_type(std::string_view expected) const {
    fail(fmt::format("invalid type: {}, expected {}", describe(), expected));
}

std::string TomlSource::read_string(std::string_view expected) const {
    const auto* value = m_node->as_string();
    if (!value) fail_type(expected);
    return value->get();
}

bool TomlSource::read_bool(std::string_view expected) const {
    const auto* value = m_node->as_boolean();
    if (!value) fail_type(expected);
    return value->get();
}

std::uint64_t TomlSource::read_u64(std::string_view expected) const {
    const auto* value = m_node->as_integer();
    // A negative integer is a type error, not a range error: -1 read as u64 gives "invalid type:
    // integer `-1`, expected u64".
    if (!value || value->get() < 0) fail_type(expected);
    return static_cast<std::uint64_t>(value->get());
}

std::int64_t TomlSource::read_i64(std::string_view expected) const {
    const auto* value = m_node->as_integer();
    if (!value) fail_type(expected);
    return value->get();
}

double TomlSource::read_f64(std::string_view expected) const {
    // An integer is accepted where a float is expected, so `ratio = 3` reads as 3.0.
    if (const auto* value = m_node->as_integer()) return static_cast<double>(value->get());
    const auto* value = m_node->as_floating_point();
    if (!value) fail_type(expected);
    return value->get();
}

}  // namespace velk::record
