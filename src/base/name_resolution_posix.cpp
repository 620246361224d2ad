/*
 * Asks getaddrinfo for stream-socket addresses of any family; an empty host, a failed lookup or an
 * empty list all answer false.
 */
#include "base/name_resolution.hpp"

#include <netdb.h>
#include <sys/socket.h>

namespace velk::platform {

bool resolves(const std::string& host, std::uint16_t port) {
    if (host.empty()) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
    const bool any = found != nullptr;
    ::freeaddrinfo(found);
    return any;
}

}  // namespace velk::platform
