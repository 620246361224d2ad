/*
 * Renders a connectivity result either as one JSON document or as a heading, an optional proxy
 * block, a table of checks and a summary line. Only checks with error status count as failed in
 * the summary, so warnings still end on the success line. The command only forwards the target and
 * the json flag to the net service.
 */
#include "commands/net.hpp"

#include <algorithm>

#include "ui/output.hpp"
#include "ui/style.hpp"
#include "ui/table.hpp"

namespace velk::commands {
namespace {

// A green "✓" for a passed DNS or HTTP probe, a red "✗" otherwise.
ui::Cell mark(bool ok) { return ok ? ui::Cell("✓", ui::fg(ui::Color::green)) : ui::Cell("✗", ui::fg(ui::Color::red)); }

ui::Cell status_cell(Severity status) {
    switch (status) {
        case Severity::info: return {"OK", ui::fg(ui::Color::green)};
        case Severity::warning: return {"WARN", ui::fg(ui::Color::yellow)};
        // Error leaves the switch, so it and any value not listed end at the red ERR cell below.
        case Severity::error: break;
    }
    return {"ERR", ui::fg(ui::Color::red)};
}

std::string proxy_block(const net_service::ProxySettings& proxy) {
    const std::pair<const char*, const std::optional<std::string>*> settings[] = {
        {"    HTTP_PROXY  = ", &proxy.http_proxy},
        {"    HTTPS_PROXY = ", &proxy.https_proxy},
        {"    NO_PROXY    = ", &proxy.no_proxy},
    };
    std::string out;
    // Only variables that are set get a line, always in the order HTTP, HTTPS, NO_PROXY.
    for (const auto& [label, value] : settings) {
        if (*value) out += label + ui::paint_data(**value, {}) + "\n";
    }
    // With no proxy variable set the block is an empty string, so the caller prints nothing for
    // it.
    if (out.empty()) return out;
    return "  " + ui::paint("Proxy Configuration Detected:", ui::fg(ui::Color::cyan)) + "\n" + out + "  " +
           ui::paint(ui::horizontal_rule(), ui::dim()) + "\n";
}

}  // namespace

void print_net_report(const net_service::Connectivity& result, bool json) {
    if (json) {
        ui::print(net_service::connectivity_json(result) + "\n");
        return;
    }
    ui::println(ui::heading("📡", ui::bold(ui::Color::bright_cyan), "NET — Zezud watches the network"));
    ui::print(proxy_block(result.proxy));
    auto table = ui::new_table({"Target", "DNS", "HTTP", "Latency", "Status"});
    for (const auto& check : result.checks) {
        table.add_row({text::escape_controls(check.target), mark(check.dns_ok), mark(check.http_ok),
                       check.latency_ms ? std::to_string(*check.latency_ms) + " ms" : std::string("—"),
                       status_cell(check.status)});
    }
    ui::println(table.to_string());
    ui::println();
    // Two warnings and no errors give a count of 0 and so the success line.
    const auto failed = std::count_if(result.checks.begin(), result.checks.end(),
                                      [](const auto& c) { return c.status == Severity::error; });
    if (failed > 0) {
        const std::string count = ui::paint(std::to_string(failed), ui::bold(ui::Color::bright_red));
        ui::println(ui::status_line("!", ui::bold(ui::Color::red), count + " connection(s) failed"));
    } else {
        ui::println(ui::success("all connections successful"));
    }
    ui::println();
}

void run_net_command(CommandContext, cli::NetArgs args) {
    print_net_report(net_service::check_connectivity(args.target), args.json);
}

}  // namespace velk::commands
