#pragma once
// How much a finding of the workstation checks matters.

#include <string_view>

namespace velk {

enum class Severity { info, warning, error };

// "info", "warning" or "error".
std::string_view severity_to_json(Severity severity);

}  // namespace velk
