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

}  // namespace velk::test
