#pragma once
// Small pieces the machine probes share: reading a program's output line by
// line, ASCII case rules for names, and the install folders named by
// environment variables.

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace velk::probe_util {

// Calls f with every line of the text, the last one too, without its line
// end ("\n" or "\r\n").
template <class F>
void for_each_line(std::string_view text, F&& f) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            f(text.substr(start));
            return;
        }
        std::size_t stop = end > start && text[end - 1] == '\r' ? end - 1 : end;
        f(text.substr(start, stop - start));
        start = end + 1;
    }
}

std::string ascii_lower(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Whether anything exists at the path (links followed); never fails.
bool something_exists(const std::filesystem::path& path);

// The folder named by an environment variable joined with the parts; none
// when the variable is unset or empty.
std::optional<std::filesystem::path> under_variable(const char* variable, std::initializer_list<const char*> parts);

}  // namespace velk::probe_util
