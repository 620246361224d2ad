#pragma once
// Asking the system's resolver for a host's addresses, blocking.

#include <cstdint>
#include <string>

namespace velk::platform {

// Whether "{host}:{port}" resolves to at least one address. An empty host
// never does: the Windows resolver would answer it with the machine's own
// addresses. Never fails.
bool resolves(const std::string& host, std::uint16_t port);

}  // namespace velk::platform
