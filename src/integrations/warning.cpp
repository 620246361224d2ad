#include "integrations/warning.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "model/error.hpp"
#include "ui/output.hpp"

namespace velk::warning {

std::string probe_failed_text(std::string_view probe, const std::exception& error) {
    return fmt::format("warning: {} failed: {}", probe, fmt::join(error_chain(error), ": "));
}

void probe_failed(std::string_view probe, const std::exception& error) {
    ui::println(probe_failed_text(probe, error), ui::Target::err);
}

}  // namespace velk::warning
