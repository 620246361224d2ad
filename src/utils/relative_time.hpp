#pragma once
#include <chrono>
#include <string>

namespace velk {

// The age of a past moment: "just now", "{}s ago", "{}m ago", "{}h ago" (below
// 48 hours) or "{}d ago".
std::string relative_time(std::chrono::system_clock::time_point when);
std::string relative_time(std::chrono::system_clock::time_point when, std::chrono::system_clock::time_point now);

}  // namespace velk
