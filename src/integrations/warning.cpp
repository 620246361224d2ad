#include "integrations/warning.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <vector>

#include "base/diagnostics.hpp"
#include "base/error.hpp"
#include "base/text.hpp"

namespace velk::warning {

std::string probe_failed_text(std::string_view probe, const std::exception& error) {
    // The messages carry what tools wrote: shown escaped, on this one line.
    std::vector<std::string> chain = error_chain(error);
    for (std::string& message : chain) message = text::escape_controls(message);
    return fmt::format("warning: {} failed: {}", text::escape_controls(probe), fmt::join(chain, ": "));
}

void probe_failed(std::string_view probe, const std::exception& error) {
    diagnostics::emit(probe_failed_text(probe, error));
}

}  // namespace velk::warning
