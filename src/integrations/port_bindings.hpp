#pragma once
// The network endpoints of the machine with their owning processes, as
// Windows' netstat lists them.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velk::ports {

struct PortBinding {
    std::string protocol;      // "TCP" or "UDP"
    std::string process_name;  // "PID-{pid}" when the process table has no such process
    std::uint32_t pid = 0;
    std::uint16_t port = 0;
    friend bool operator==(const PortBinding&, const PortBinding&) = default;
};

// The bindings of `netstat -ano` output, in its line order, nothing merged:
// every TCP line (five fields) whatever its state and every UDP line (four).
// Headers, blank lines and lines whose port or process id do not read are
// skipped.
std::vector<PortBinding> parse_netstat(std::string_view output,
                                       const std::unordered_map<std::uint32_t, std::string>& names);

// Runs `netstat -ano` (its exit code is not looked at) and names the owners
// from one read of the process table. A netstat that cannot start throws.
std::vector<PortBinding> list_port_bindings();

}  // namespace velk::ports
