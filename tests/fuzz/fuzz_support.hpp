#pragma once
// What every fuzz target shares: a scratch folder for readers that take a
// path, the input split into a selector byte and the bytes after it, and the
// rule that a reader may refuse input only with velk's own error.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace velk::fuzz {

// A folder of this process's own, emptied by fresh() and removed at exit.
const std::filesystem::path& scratch();

// Empties the scratch folder and returns it.
const std::filesystem::path& fresh();

// Writes the bytes to a file below the scratch folder, making its folders.
std::filesystem::path put(const std::filesystem::path& relative, std::string_view bytes);

struct Input {
    std::uint8_t selector = 0;
    std::string_view rest;
};

// The first byte picks what the rest is fed to; an empty input picks 0.
Input split(const std::uint8_t* data, std::size_t size);

// Runs the reader. velk::Error is how a reader says no; any other exception
// escapes and libFuzzer reports it as a crash.
template <class F>
void refusals_allowed(F&& reader) {
    try {
        reader();
    } catch (const velk::Error&) {
    }
}

}  // namespace velk::fuzz
