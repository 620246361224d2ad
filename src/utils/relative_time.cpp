#include "utils/relative_time.hpp"

#include <fmt/format.h>

namespace velk {

std::string relative_time(std::chrono::system_clock::time_point when, std::chrono::system_clock::time_point now) {
    // duration_cast truncates towards zero, so up to a second ahead still reads as 0s.
    const long long s = std::chrono::duration_cast<std::chrono::seconds>(now - when).count();
    if (s < 0) return "just now";
    if (s < 60) return fmt::format("{}s ago", s);
    if (s < 3600) return fmt::format("{}m ago", s / 60);
    if (s < 172800) return fmt::format("{}h ago", s / 3600);
    return fmt::format("{}d ago", s / 86400);
}

std::string relative_time(std::chrono::system_clock::time_point when) {
    return relative_time(when, std::chrono::system_clock::now());
}

}  // namespace velk
