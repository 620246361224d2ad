#pragma once
// The few libcrypto functions the Linux side uses for SHA-256 and random
// bytes, as one table loaded on first use (see crypto_api_posix.cpp): they
// are needed by capture and a few other commands, never at start-up. Windows
// has both in the system (checksum_win.cpp, random_win.cpp).

#include <openssl/evp.h>
#include <openssl/rand.h>

#define VELK_CRYPTO_FUNCTIONS(X)                                                                         \
    X(EVP_MD_CTX_new) X(EVP_MD_CTX_free) X(EVP_DigestInit_ex) X(EVP_DigestUpdate) X(EVP_DigestFinal_ex) \
    X(EVP_sha256) X(RAND_bytes)

namespace velk::crypto {

struct CryptoApi {
#define VELK_CRYPTO_MEMBER(name) decltype(&::name) name;
    VELK_CRYPTO_FUNCTIONS(VELK_CRYPTO_MEMBER)
#undef VELK_CRYPTO_MEMBER
};

// The table, filled on first use; throws when the library cannot be loaded.
const CryptoApi& crypto_api();

}  // namespace velk::crypto
