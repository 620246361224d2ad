#pragma once
// The processes of the machine as the process tools see them: the table, the
// owners of ports, and ending a process through taskkill.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/platform.hpp"
#include "integrations/port_bindings.hpp"

namespace velk::process_service {

struct ProcessInfo {
    std::string name;
    std::uint32_t pid = 0;
    float memory = 0;  // resident, in units of 2^20 bytes
    float cpu = 0;     // percent of one CPU; above 100 on several cores
    friend bool operator==(const ProcessInfo&, const ProcessInfo&) = default;
};

ProcessInfo to_info(const platform::ProcessEntry& entry);

// Every process of the table, refreshed now; CPU use is since the table's
// previous refresh.
std::vector<ProcessInfo> list_processes(platform::ProcessTable& table);

std::vector<ports::PortBinding> list_ports();

// The process of the first binding of the port (memory and CPU 0), none
// when no binding has it.
std::optional<ProcessInfo> find_port_owner(std::uint16_t port);
std::optional<ProcessInfo> find_process(std::uint32_t pid);

// Ends the process with `taskkill /PID {pid} /F`; returns the success text,
// throws "Failed to kill process {pid}: {stderr}" when taskkill refuses.
std::string kill(std::uint32_t pid);

}  // namespace velk::process_service
