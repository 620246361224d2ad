#include "base/name_resolution.hpp"

// Winsock's headers go before anything that includes windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "base/win32_text.hpp"

namespace velk::platform {

bool resolves(const std::string& host, std::uint16_t port) {
    if (host.empty()) return false;
    // Winsock answers nothing before it is started; once per process is
    // enough, and it stays up until the process ends.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) return false;
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOW* found = nullptr;
    const std::wstring service = std::to_wstring(port);
    if (GetAddrInfoW(win32::widen(host).c_str(), service.c_str(), &hints, &found) != 0) return false;
    const bool any = found != nullptr;
    FreeAddrInfoW(found);
    return any;
}

}  // namespace velk::platform
