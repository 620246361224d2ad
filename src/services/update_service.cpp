#include "services/update_service.hpp"

#include <algorithm>
#include <charconv>

#include "integrations/platform.hpp"
#include "model/error.hpp"
#include "utils/utf8.hpp"

namespace velk::update_service {
namespace {

std::string_view trim_slashes(std::string_view text) {
    while (text.starts_with('/')) text.remove_prefix(1);
    while (text.ends_with('/')) text.remove_suffix(1);
    return text;
}

}  // namespace

ReleaseRepository parse_repository_url(std::string_view url) {
    while (url.ends_with('/')) url.remove_suffix(1);
    std::string_view rest;
    if (url.starts_with("https://github.com/")) {
        rest = url.substr(std::string_view("https://github.com/").size());
    } else if (url.starts_with("http://github.com/")) {
        rest = url.substr(std::string_view("http://github.com/").size());
    } else {
        throw Error("failed to parse GitHub repository URL for updater");
    }
    const auto slash = rest.find('/');
    const std::string_view owner = rest.substr(0, slash);
    if (owner.empty()) throw Error("missing repository owner in updater repository URL");
    std::string_view name = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    name = name.substr(0, name.find('/'));
    if (name.empty()) throw Error("missing repository name in updater repository URL");
    return {std::string(owner), std::string(name)};
}

ReleaseRepository release_repository() {
    const auto value = platform::get_env("VELK_RELEASE_REPO");
    if (value && utf8::is_valid(*value)) {
        const std::string_view pair = trim_slashes(utf8::trim(*value));
        const auto slash = pair.find('/');
        if (slash != std::string_view::npos) {
            return {std::string(pair.substr(0, slash)), std::string(pair.substr(slash + 1))};
        }
    }
    return parse_repository_url(k_default_release_repo_url);
}

std::string_view strip_version_prefix(std::string_view version) {
    if (version.starts_with('v')) version.remove_prefix(1);
    return version;
}

std::vector<std::uint64_t> parse_release_version(std::string_view version) {
    version = strip_version_prefix(version);
    std::vector<std::uint64_t> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = version.find_first_of(".-", start);
        const std::string_view part = version.substr(start, end == std::string_view::npos ? end : end - start);
        std::uint64_t number = 0;
        const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), number);
        parts.push_back(ec == std::errc() && ptr == part.data() + part.size() && !part.empty() ? number : 0);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

bool is_newer(std::string_view release, std::string_view current) {
    auto a = parse_release_version(release);
    auto b = parse_release_version(current);
    const std::size_t length = std::max(a.size(), b.size());
    a.resize(length, 0);
    b.resize(length, 0);
    return a > b;
}

}  // namespace velk::update_service
