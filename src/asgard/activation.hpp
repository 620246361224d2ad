#pragma once
// The outcome of binding a realm: what was started, what failed, which
// windows were placed.

#include <string>
#include <vector>

namespace velk::asgard {

struct ActivationFailure {
    std::string target;
    std::string error;  // the first line of the failure's own message
    friend bool operator==(const ActivationFailure&, const ActivationFailure&) = default;
};

struct ActivationReport {
    std::string profile;
    std::vector<std::string> started;
    std::vector<ActivationFailure> failed;
    std::vector<std::string> layout_applied;
    std::vector<ActivationFailure> layout_failed;
    friend bool operator==(const ActivationReport&, const ActivationReport&) = default;
};

}  // namespace velk::asgard
