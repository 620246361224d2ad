#pragma once
// The messages of the error a call throws, outermost first; empty when it
// succeeds.

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "base/error.hpp"

namespace velk::test {

inline std::vector<std::string> chain_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return error_chain(e);
    }
    return {};
}

// chain_of as one line, the messages joined by " | "; "(no error)" when the
// call succeeds.
inline std::string chain_text(const std::function<void()>& f) {
    const auto chain = chain_of(f);
    if (chain.empty()) return "(no error)";
    std::string out;
    for (const auto& line : chain) out += (out.empty() ? "" : " | ") + line;
    return out;
}

}  // namespace velk::test
