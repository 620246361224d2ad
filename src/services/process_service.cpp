/*
 * Turns the platform process table and the port bindings into ProcessInfo records, and ends
 * processes by running taskkill. list_processes and find_process both refresh a table and map each
 * entry through to_info. find_port_owner scans the port bindings instead, so its records carry no
 * memory or CPU figures. kill reports a refusal as an Error built from taskkill's standard error.
 */
#include "services/process_service.hpp"

#include "base/process.hpp"
#include "base/error.hpp"

namespace velk::process_service {

ProcessInfo to_info(const platform::ProcessEntry& entry) {
    // Bytes become 2^20-byte units through a double, e.g. 3,145,728 resident bytes give a memory
    // of 3.0.
    return {entry.name, entry.pid, static_cast<float>(static_cast<double>(entry.resident_bytes) / (1024.0 * 1024.0)),
            static_cast<float>(entry.cpu_percent)};
}

std::vector<ProcessInfo> list_processes(platform::ProcessTable& table) {
    std::vector<ProcessInfo> out;
    const auto& entries = table.refresh();
    out.reserve(entries.size());
    for (const platform::ProcessEntry& e : entries) out.push_back(to_info(e));
    return out;
}

std::vector<ports::PortBinding> list_ports() { return ports::list_port_bindings(); }

std::optional<ProcessInfo> find_port_owner(std::uint16_t port) {
    for (const ports::PortBinding& b : list_ports()) {
        if (b.port == port) return ProcessInfo{b.process_name, b.pid, 0, 0};
    }
    return std::nullopt;
}

std::optional<ProcessInfo> find_process(std::uint32_t pid) {
    // A new table is built on each call, so it holds no refresh from any earlier call.
    platform::ProcessTable table;
    for (const platform::ProcessEntry& e : table.refresh()) {
        if (e.pid == pid) return to_info(e);
    }
    return std::nullopt;
}

std::string kill(std::uint32_t pid) {
    process::CommandOutput r = process::run_command("taskkill", {"/PID", std::to_string(pid), "/F"});
    if (r.code != 0) {
        // taskkill ends its lines with CRLF; the message keeps only the breaks.
        std::string reason;
        for (char c : r.stderr_text) {
            if (c != '\r') reason += c;
        }
        throw Error("Failed to kill process " + std::to_string(pid) + ": " + reason);
    }
    return "Process " + std::to_string(pid) + " killed successfully";
}

}  // namespace velk::process_service
