#pragma once
// velk's own error kinds, on top of the general ones in base/error.hpp.

#include <string>

#include "base/error.hpp"

namespace velk {

class MissingSnapshot : public TextVariantError {
public:
    explicit MissingSnapshot(std::string file);
    const std::string& file() const noexcept { return text(); }
};

}  // namespace velk
