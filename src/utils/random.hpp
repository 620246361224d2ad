#pragma once
// Bytes from the system's cryptographic random generator: libcrypto's on
// Linux (random_posix.cpp), CNG's on Windows (random_win.cpp).

#include <cstdint>
#include <span>

namespace velk::random {

// Fills the buffer; throws velk::Error when the generator fails.
void fill(std::span<std::uint8_t> buffer);

}  // namespace velk::random
