#include "integrations/platform.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace velk::platform {

std::vector<std::string> command_line(int argc, char** argv) { return {argv, argv + argc}; }

void init_console() {}

std::optional<std::string> get_env(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

std::optional<std::filesystem::path> profile_dir() {
    if (auto home = get_env("HOME"); home && !home->empty()) return from_utf8(*home);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) {
        return std::filesystem::path(pw->pw_dir);
    }
    return std::nullopt;
}

bool is_terminal(Stream stream) {
    int fd = stream == Stream::input ? STDIN_FILENO : stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO;
    return isatty(fd) == 1;
}

char path_list_separator() { return ':'; }

bool is_executable_file(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace velk::platform
