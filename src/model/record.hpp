#pragma once
// Field tables of plain records.
//
// A record is a plain struct that declares, once and beside itself, the list
// of its fields:
//
//     struct ToolchainInfo {
//         std::string manager;
//         std::vector<std::string> items;
//         static constexpr std::string_view record_name = "ToolchainInfo";
//         static constexpr auto fields() {
//             using namespace record;
//             return std::tuple{required("manager", &ToolchainInfo::manager),
//                               required("items", &ToolchainInfo::items)};
//         }
//     };
//
// The generic readers and writers (record_json.hpp, record_yaml.hpp) walk that
// table for every format, so no record has a reader or writer of its own.
// An enumeration declares its texts, in value order, through EnumTexts.

#include <array>
#include <concepts>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace velk::record {

// What a reader does when a key is absent. `defaulted` keeps the value the
// member has in a value-initialised record (empty list, member initialiser);
// `optional` is the same for std::optional members (absent or null: none).
// `omitted_when_empty` reads as those two do, and the writers leave the field
// out when it is none or empty (text, list or map); the others are always
// written, an absent value as null.
enum class Rule { required, optional, defaulted, omitted_when_empty };

template <class T, class M>
struct Field {
    std::string_view name;
    M T::*member;
    Rule rule;
};

template <class T, class M>
constexpr Field<T, M> required(std::string_view name, M T::*member) {
    return {name, member, Rule::required};
}
template <class T, class M>
constexpr Field<T, M> optional(std::string_view name, M T::*member) {
    return {name, member, Rule::optional};
}
template <class T, class M>
constexpr Field<T, M> defaulted(std::string_view name, M T::*member) {
    return {name, member, Rule::defaulted};
}

template <class T, class M>
constexpr Field<T, M> omitted_when_empty(std::string_view name, M T::*member) {
    return {name, member, Rule::omitted_when_empty};
}

// Specialise for each enumeration: `static constexpr std::string_view name`
// and `static constexpr std::array<std::string_view, N> texts` in the order of
// the enumerators, which run 0..N-1.
template <class E>
struct EnumTexts;

template <class T>
concept Record = requires {
    { T::record_name } -> std::convertible_to<std::string_view>;
    T::fields();
};

template <class E>
concept TextEnum = std::is_enum_v<E> && requires {
    EnumTexts<E>::texts;
    EnumTexts<E>::name;
};

template <TextEnum E>
constexpr std::string_view enum_text(E value) {
    return EnumTexts<E>::texts[static_cast<std::size_t>(value)];
}

// The value whose text is `text` exactly; false when there is none.
template <TextEnum E>
constexpr bool enum_from_text(std::string_view text, E& out) {
    const auto& texts = EnumTexts<E>::texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i] == text) {
            out = static_cast<E>(i);
            return true;
        }
    }
    return false;
}

}  // namespace velk::record
