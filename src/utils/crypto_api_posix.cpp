/*
 * Loads libcrypto once, trying the versioned name before the plain one. It then fills the table by
 * looking up each name listed in VELK_CRYPTO_FUNCTIONS, and every later call reuses the same
 * table.
 */
#include "utils/crypto_api_posix.hpp"

#include "base/library_loader_posix.hpp"

namespace velk::crypto {

const CryptoApi& crypto_api() {
    static const CryptoApi api = [] {
        void* library = platform::open_library({"libcrypto.so.3", "libcrypto.so"});
        CryptoApi table{};
#define VELK_CRYPTO_LOAD(name) \
    table.name = reinterpret_cast<decltype(table.name)>(platform::library_symbol(library, #name));
        VELK_CRYPTO_FUNCTIONS(VELK_CRYPTO_LOAD)
#undef VELK_CRYPTO_LOAD
        return table;
    }();
    return api;
}

}  // namespace velk::crypto
