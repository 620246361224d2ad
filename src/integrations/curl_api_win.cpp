#include "integrations/curl_api.hpp"

namespace velk::http {

// The Windows build links the library statically (with Schannel, so that
// peers are verified against the system's certificate store).
const CurlApi& curl_api() {
    static const CurlApi api = [] {
        CurlApi table{};
#define VELK_CURL_DIRECT(name) table.name = &::name;
        VELK_CURL_FUNCTIONS(VELK_CURL_DIRECT)
#undef VELK_CURL_DIRECT
        return table;
    }();
    return api;
}

}  // namespace velk::http
