#include "utils/crypto_api.hpp"

namespace velk::crypto {

// The Windows build links the library statically.
const CryptoApi& crypto_api() {
    static const CryptoApi api = [] {
        CryptoApi table{};
#define VELK_CRYPTO_DIRECT(name) table.name = &::name;
        VELK_CRYPTO_FUNCTIONS(VELK_CRYPTO_DIRECT)
#undef VELK_CRYPTO_DIRECT
        return table;
    }();
    return api;
}

}  // namespace velk::crypto
