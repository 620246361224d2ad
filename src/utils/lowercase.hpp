#pragma once
// Lower-casing by the full Unicode rules (the default case conversion): the
// simple mappings, the special mapping of U+0130, and the final form of
// sigma at the end of a word. The tables are generated (lowercase_table.cpp)
// so that no Unicode library has to be present.

#include <cstddef>
#include <string>
#include <string_view>

namespace velk::text_case {

// Bytes that are not UTF-8 pass unchanged.
std::string to_lower_full(std::string_view text);

namespace detail {
struct LowerPair {
    char32_t from;
    char32_t to;
};
struct CasedRange {
    char32_t first;
    char32_t last;
};
extern const LowerPair k_lower_pairs[];
extern const std::size_t k_lower_pair_count;
extern const CasedRange k_cased_ranges[];
extern const std::size_t k_cased_range_count;
}  // namespace detail

}  // namespace velk::text_case
