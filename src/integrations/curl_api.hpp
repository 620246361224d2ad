#pragma once
// The few libcurl functions velk uses, as one table. On Linux the library is
// loaded when the first request is made (see curl_api_posix.cpp): it is built
// for immediate binding and pulls in a TLS stack, which would slow every
// start; the Windows build links it statically.

// The type-checking wrappers are macros named like the functions, which
// would also rewrite calls through the table's members.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#define VELK_CURL_FUNCTIONS(X)                                                                          \
    X(curl_easy_init) X(curl_easy_setopt) X(curl_easy_perform) X(curl_easy_getinfo) X(curl_easy_cleanup) \
    X(curl_easy_reset) X(curl_easy_strerror) X(curl_slist_append) X(curl_slist_free_all)

namespace velk::http {

struct CurlApi {
#define VELK_CURL_MEMBER(name) decltype(&::name) name;
    VELK_CURL_FUNCTIONS(VELK_CURL_MEMBER)
#undef VELK_CURL_MEMBER
};

// The table, filled on first use; throws when the library cannot be loaded.
const CurlApi& curl_api();

}  // namespace velk::http
