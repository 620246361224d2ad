#pragma once
// How the test child program (process_child.cpp) reports bytes: in
// hexadecimal, so that blanks, quotes and invalid UTF-8 survive the trip back
// unchanged. Shared by the child and the runner's tests on both systems.

#include <string>
#include <vector>

namespace velk::test {

inline std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// What the child's "args" step prints for these arguments, trimmed as the
// runner returns it.
inline std::string dumped(const std::vector<std::string>& args) {
    std::string out;
    for (const auto& arg : args) {
        out += '[';
        out += hex(arg);
        out += "]\n";
    }
    if (!out.empty()) out.pop_back();
    return out;
}

}  // namespace velk::test
