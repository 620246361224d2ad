#include "base/platform.hpp"

#include "base/text.hpp"

namespace velk::platform {

std::string to_utf8(const std::filesystem::path& path) {
    auto u8 = path.u8string();
    return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

std::filesystem::path from_utf8(const std::string& text) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::optional<std::string> non_empty_env(const std::string& name) {
    auto value = get_env(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

std::optional<std::filesystem::path> folder_from_env(const std::string& variable,
                                                     std::initializer_list<const char*> parts) {
    // An empty value names no folder: joined parts would be looked up
    // relative to the current folder, where anything may be planted.
    auto value = non_empty_env(variable);
    if (!value) return std::nullopt;
    std::filesystem::path path = from_utf8(*value);
    for (const char* part : parts) path /= part;
    return path;
}

bool target_exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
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
            for (auto& ext : text::split(*pathext, ';')) {
                if (!ext.empty()) extensions.push_back(ext);
            }
        }
    }
    if (extensions.empty()) extensions.push_back("");
    for (const auto& dir : text::split(*path_value, path_list_separator())) {
        if (dir.empty()) continue;
        for (const auto& ext : extensions) {
            auto candidate = from_utf8(dir) / from_utf8(name + ext);
            if (is_executable_file(candidate)) return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace velk::platform
