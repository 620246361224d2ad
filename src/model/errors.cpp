/*
 * Builds the MissingSnapshot message naming the file, and keeps the file name as the error's text.
 */
#include "model/errors.hpp"

#include <fmt/format.h>

namespace velk {

MissingSnapshot::MissingSnapshot(std::string file)
    : TextVariantError("MissingSnapshot",
                       fmt::format("snapshot file `{}` does not exist; run `velk snapshot` first", file), file) {}

}  // namespace velk
