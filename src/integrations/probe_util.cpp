#include "integrations/probe_util.hpp"

#include <algorithm>

#include "base/platform.hpp"

namespace velk::probe_util {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) { return lower(x) == lower(y); });
}

bool something_exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::optional<std::filesystem::path> under_variable(const char* variable, std::initializer_list<const char*> parts) {
    auto base = platform::get_env(variable);
    // An empty value names no folder: joined parts would be looked up
    // relative to the current folder, where anything may be planted.
    if (!base || base->empty()) return std::nullopt;
    std::filesystem::path path = platform::from_utf8(*base);
    for (const char* part : parts) path /= part;
    return path;
}

}  // namespace velk::probe_util
