#include "utils/checksum.hpp"

#include "base/error.hpp"
#include "utils/crypto_api.hpp"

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
    if (!bytes.empty()) crypto::crypto_api().EVP_DigestUpdate(m_state->ctx, bytes.data(), bytes.size());
}

std::string Sha256::hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    crypto::crypto_api().EVP_DigestFinal_ex(m_state->ctx, digest, &length);
    static constexpr char k_hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out += k_hex[digest[i] >> 4];
        out += k_hex[digest[i] & 0xf];
    }
    return out;
}

std::string sha256_hex(std::string_view bytes) {
    Sha256 digest;
    digest.update(bytes);
    return digest.hex();
}

}  // namespace velk::checksum
