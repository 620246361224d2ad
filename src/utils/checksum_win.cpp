// SHA-256 through CNG. The algorithm provider is opened once for the process:
// opening it is the costly step, and hash objects may come from any thread.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

#include "base/error.hpp"
#include "utils/checksum.hpp"

namespace velk::checksum {
namespace {

// The provider is opened once, in a function-local static whose initialisation C++ makes
// thread-safe. A failed open is stored as null, so every later call throws without trying again.
BCRYPT_ALG_HANDLE sha256_provider() {
    static const BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE handle = nullptr;
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
            handle = nullptr;
        }
        return handle;
    }();
    if (!provider) throw Error("SHA-256 is not available");
    return provider;
}

}  // namespace

// Each Sha256 owns its own hash object, drawn from the shared provider.
struct Sha256::State {
    BCRYPT_HASH_HANDLE hash = nullptr;
};

Sha256::Sha256() : m_state(std::make_unique<State>()) {
    // A null object buffer of length 0 lets CNG allocate the hash object itself.
    if (!BCRYPT_SUCCESS(BCryptCreateHash(sha256_provider(), &m_state->hash, nullptr, 0, nullptr, 0, 0))) {
        throw Error("SHA-256 is not available");
    }
}

Sha256::~Sha256() {
    if (m_state->hash) BCryptDestroyHash(m_state->hash);
}

void Sha256::update(std::string_view bytes) {
    // CNG counts in 32-bit lengths.
    constexpr std::size_t k_piece = std::size_t{1} << 30;
    while (!bytes.empty()) {
        auto piece = bytes.substr(0, std::min(bytes.size(), k_piece));
        auto data = reinterpret_cast<PUCHAR>(const_cast<char*>(piece.data()));
        if (!BCRYPT_SUCCESS(BCryptHashData(m_state->hash, data, static_cast<ULONG>(piece.size()), 0))) {
            throw Error("SHA-256 failed");
        }
        bytes.remove_prefix(piece.size());
    }
}

// Once BCryptFinishHash runs, the hash object takes no more data, which is why hex leaves the
// object spent.
std::array<std::uint8_t, 32> Sha256::finish() {
    std::array<std::uint8_t, 32> digest{};
    if (!BCRYPT_SUCCESS(BCryptFinishHash(m_state->hash, digest.data(), static_cast<ULONG>(digest.size()), 0))) {
        throw Error("SHA-256 failed");
    }
    return digest;
}

}  // namespace velk::checksum
