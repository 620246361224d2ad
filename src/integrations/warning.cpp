#include "integrations/warning.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <vector>

#include "model/error.hpp"
#include "ui/output.hpp"

namespace velk::warning {

std::string probe_failed_text(std::string_view probe, const std::exception& error) {
    // The messages carry what tools wrote: shown escaped, on this one line.
    std::vector<std::string> chain = error_chain(error);
    for (std::string& message : chain) message = ui::escape_controls(message);
    return fmt::format("warning: {} failed: {}", ui::escape_controls(probe), fmt::join(chain, ": "));
}

void probe_failed(std::string_view probe, const std::exception& error) {
    ui::println(probe_failed_text(probe, error), ui::Target::err);
}

}  // namespace velk::warning
