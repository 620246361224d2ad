/*
 * Formats the digest from the platform's Sha256::finish as lowercase hex, two digits per byte, and
 * hashes a whole buffer in one call.
 */
#include "utils/checksum.hpp"

namespace velk::checksum {

std::string Sha256::hex() {
    static constexpr char k_hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (std::uint8_t byte : finish()) {
        out += k_hex[byte >> 4];
        out += k_hex[byte & 0xf];
    }
    return out;
}

std::string sha256_hex(std::string_view bytes) {
    Sha256 digest;
    digest.update(bytes);
    return digest.hex();
}

}  // namespace velk::checksum
