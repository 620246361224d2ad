#pragma once
// Reading text that other programs wrote: bytes that may not be valid UTF-8,
// and white space as Unicode defines it rather than as ASCII does.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velk::utf8 {

// The code point that starts at `pos`, advancing `pos` past it. A malformed
// sequence yields U+FFFD and is stepped over as decode_lossy replaces it.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// The byte length of the well-formed sequence that starts at `pos`, or 0 when
// none does there.
std::size_t valid_sequence_length(std::string_view text, std::size_t pos);

// Whether the bytes are well-formed UTF-8 throughout.
bool is_valid(std::string_view bytes);

// Appends the UTF-8 form of a code point.
void append(std::string& out, char32_t cp);

// The bytes as UTF-8, each maximal invalid subsequence replaced by U+FFFD.
std::string decode_lossy(std::string_view bytes);

// The text without Unicode white space (the White_Space property) at either
// end. Bytes that are not well-formed UTF-8 count as not white space.
std::string_view trim(std::string_view text);

// The words of the text between runs of Unicode white space. Expects valid
// UTF-8.
std::vector<std::string_view> split_whitespace(std::string_view text);

}  // namespace velk::utf8
