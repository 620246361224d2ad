#pragma once
// The outcome of binding a realm: what was started, what failed, which
// windows were placed.

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace velk::asgard {

// What a report shows of an error: the first line of its own message, without
// the causes below it.
inline std::string report_text(const std::exception& error) {
    const std::string_view what = error.what();
    return std::string(what.substr(0, what.find('\n')));
}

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
