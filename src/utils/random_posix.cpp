/*
 * Fills the buffer from libcrypto's RAND_bytes in pieces of at most INT_MAX bytes, because the
 * call takes an int length. Any result other than 1 throws, and an empty buffer makes no call.
 */
#include <algorithm>
#include <climits>

#include "base/error.hpp"
#include "utils/crypto_api_posix.hpp"
#include "utils/random.hpp"

namespace velk::random {

void fill(std::span<std::uint8_t> buffer) {
    while (!buffer.empty()) {
        auto piece = buffer.first(std::min<std::size_t>(buffer.size(), INT_MAX));
        if (crypto::crypto_api().RAND_bytes(piece.data(), static_cast<int>(piece.size())) != 1) {
            throw Error("the system's random number generator failed");
        }
        buffer = buffer.subspan(piece.size());
    }
}

}  // namespace velk::random
