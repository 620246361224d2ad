/*
 * Maps each Severity to its lowercase JSON text; an out-of-range value falls back to "error".
 */
#include "model/severity.hpp"

namespace velk {

std::string_view severity_to_json(Severity severity) {
    switch (severity) {
        case Severity::info: return "info";
        case Severity::warning: return "warning";
        case Severity::error: return "error";
    }
    return "error";
}

}  // namespace velk
