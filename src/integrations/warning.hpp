#pragma once
// The one line a failed machine probe leaves on standard error before the
// capture carries on without its result.

#include <exception>
#include <string>
#include <string_view>

namespace velk::warning {

// "warning: {probe} failed: {message}: {cause}: …", the whole error chain,
// control characters escaped (line breaks too: the warning is one line).
std::string probe_failed_text(std::string_view probe, const std::exception& error);

// Prints probe_failed_text as a diagnostic line (on standard error).
void probe_failed(std::string_view probe, const std::exception& error);

}  // namespace velk::warning
