/*
 * Turns `netstat -ano` text into port bindings whose owners are named from a process-id map.
 * list_port_bindings runs netstat, builds that map from one process-table refresh, and hands both
 * to parse_netstat.
 */
#include "integrations/port_bindings.hpp"

#include <charconv>

#include "base/platform.hpp"
#include "base/process.hpp"
#include "base/utf8.hpp"

namespace velk::ports {
namespace {

template <typename T>
bool read_number(std::string_view text, T& out) {
    if (text.empty()) return false;
    // The whole text must be one number that fits T, so "80x" fails and "70000" overflows a 16-bit
    // port and fails too.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace

std::vector<PortBinding> parse_netstat(std::string_view output,
                                       const std::unordered_map<std::uint32_t, std::string>& names) {
    std::vector<PortBinding> out;
    while (!output.empty()) {
        std::size_t nl = output.find('\n');
        std::string_view line = output.substr(0, nl);
        // A last line without a newline is still read, and the loop then ends on the empty rest.
        output = nl == std::string_view::npos ? std::string_view{} : output.substr(nl + 1);
        std::vector<std::string_view> fields = utf8::split_whitespace(line);
        if (fields.empty()) continue;
        std::string protocol = ascii_upper(fields[0]);
        // TCP lines carry a state column that UDP lines lack. Header lines fail the protocol
        // check.
        if (!((protocol == "TCP" && fields.size() >= 5) || (protocol == "UDP" && fields.size() >= 4))) continue;
        std::string_view local = fields[1];
        // The last colon is used, so "[::]:135" yields "135"; the process id is always the last
        // field.
        std::size_t colon = local.rfind(':');
        std::string_view port_text = colon == std::string_view::npos ? local : local.substr(colon + 1);
        PortBinding b;
        if (!read_number(port_text, b.port) || !read_number(fields.back(), b.pid)) continue;
        b.protocol = std::move(protocol);
        auto name = names.find(b.pid);
        // A process id absent from the map, such as 4, becomes "PID-4".
        b.process_name = name != names.end() ? name->second : "PID-" + std::to_string(b.pid);
        out.push_back(std::move(b));
    }
    return out;
}

std::vector<PortBinding> list_port_bindings() {
    process::CommandOutput result = process::run_command("netstat", {"-ano"});
    std::unordered_map<std::uint32_t, std::string> names;
    platform::ProcessTable table;
    // emplace keeps the first name seen when a process id repeats.
    for (const platform::ProcessEntry& e : table.refresh()) names.emplace(e.pid, e.name);
    return parse_netstat(result.stdout_text, names);
}

}  // namespace velk::ports
