/*
 * Fills the buffer from BCryptGenRandom using the system-preferred generator, so no algorithm
 * handle is opened and none is passed.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

#include "base/error.hpp"
#include "utils/random.hpp"

namespace velk::random {

void fill(std::span<std::uint8_t> buffer) {
    while (!buffer.empty()) {
        // The length parameter is a ULONG, so larger buffers are filled in pieces of at most
        // ULONG_MAX bytes; an empty buffer makes no call.
        auto piece = buffer.first(std::min<std::size_t>(buffer.size(), ULONG_MAX));
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, piece.data(), static_cast<ULONG>(piece.size()),
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            throw Error("the system's random number generator failed");
        }
        buffer = buffer.subspan(piece.size());
    }
}

}  // namespace velk::random
