#include "base/platform.hpp"

#include <cstring>

namespace velk::platform {
namespace {

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t at = text.find(sep, start);
        out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return out;
}

}  // namespace

std::string to_utf8(const std::filesystem::path& path) {
    auto u8 = path.u8string();
    return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

std::filesystem::path from_utf8(const std::string& text) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::optional<std::filesystem::path> find_executable(const std::string& name) {
    if (name.empty()) return std::nullopt;
    auto path_value = get_env("PATH");
    if (!path_value) return std::nullopt;
    // A name without an extension is only tried with the PATHEXT ones, as
    // cmd.exe does: an extensionless "tool" beside "tool.cmd" is a shell script
    // that Windows cannot start.
    std::vector<std::string> extensions;
    if (!from_utf8(name).has_extension()) {
        if (auto pathext = get_env("PATHEXT")) {
            for (auto& ext : split(*pathext, ';')) {
                if (!ext.empty()) extensions.push_back(ext);
            }
        }
    }
    if (extensions.empty()) extensions.push_back("");
    for (const auto& dir : split(*path_value, path_list_separator())) {
        if (dir.empty()) continue;
        for (const auto& ext : extensions) {
            auto candidate = from_utf8(dir) / from_utf8(name + ext);
            if (is_executable_file(candidate)) return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace velk::platform
