/*
 * On first call, loads libcurl from libcurl.so.4 or libcurl.so and resolves each listed function
 * by name into one static table.
 */
#include "integrations/curl_api.hpp"

#include "base/library_loader_posix.hpp"

namespace velk::http {

const CurlApi& curl_api() {
    // If loading throws, the static stays uninitialised and the next call tries again.
    static const CurlApi api = [] {
        void* library = platform::open_library({"libcurl.so.4", "libcurl.so"});
        CurlApi table{};
#define VELK_CURL_LOAD(name) \
    table.name = reinterpret_cast<decltype(table.name)>(platform::library_symbol(library, #name));
        VELK_CURL_FUNCTIONS(VELK_CURL_LOAD)
#undef VELK_CURL_LOAD
        return table;
    }();
    return api;
}

}  // namespace velk::http
