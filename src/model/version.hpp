#pragma once
// velk's own version: the one place it is written. CMakeLists.txt reads it
// from this line for the project version; a test holds vcpkg.json to it.

#include <string_view>

namespace velk {

inline constexpr std::string_view k_version = "0.13.1";

}  // namespace velk
