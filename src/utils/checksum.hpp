#pragma once
// SHA-256 from the system's own provider: libcrypto on Linux
// (checksum_posix.cpp), CNG on Windows (checksum_win.cpp).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace velk::checksum {

// SHA-256 as 64 lowercase hex digits.
std::string sha256_hex(std::string_view bytes);

// SHA-256 of data given in pieces.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view bytes);
    // The digest as 64 lowercase hex digits; the object is spent afterwards.
    std::string hex();

private:
    struct State;
    std::array<std::uint8_t, 32> finish();
    std::unique_ptr<State> m_state;
};

}  // namespace velk::checksum
