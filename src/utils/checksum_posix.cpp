/*
 * Implements Sha256 with libcrypto's EVP digest calls, reached through the crypto_api table loaded
 * on first use. The constructor creates and initialises one context, update feeds it, finish
 * completes it, and the destructor frees it.
 */
#include "base/error.hpp"
#include "utils/checksum.hpp"
#include "utils/crypto_api_posix.hpp"

namespace velk::checksum {

struct Sha256::State {
    EVP_MD_CTX* ctx = nullptr;
};

Sha256::Sha256() : m_state(std::make_unique<State>()) {
    const auto& api = crypto::crypto_api();
    m_state->ctx = api.EVP_MD_CTX_new();
    if (!m_state->ctx || api.EVP_DigestInit_ex(m_state->ctx, api.EVP_sha256(), nullptr) != 1) {
        throw Error("SHA-256 is not available");
    }
}

Sha256::~Sha256() {
    if (m_state->ctx) crypto::crypto_api().EVP_MD_CTX_free(m_state->ctx);
}

void Sha256::update(std::string_view bytes) {
    // Empty input makes no library call.
    if (!bytes.empty()) crypto::crypto_api().EVP_DigestUpdate(m_state->ctx, bytes.data(), bytes.size());
}

std::array<std::uint8_t, 32> Sha256::finish() {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    crypto::crypto_api().EVP_DigestFinal_ex(m_state->ctx, digest.data(), &length);
    return digest;
}

}  // namespace velk::checksum
