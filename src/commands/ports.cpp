/*
 * Lists listening ports from the process service, as an indented JSON array or as a padded table,
 * and frees a port or process on request. The freeport path reads its target with parse_target,
 * treats 1025 to 65535 as a port and any other value as a process id, looks up the owner and
 * prints it. Only with --force does it call the service's kill, and a throwing kill becomes a
 * printed failure line rather than a propagated error.
 */
#include "base/text.hpp"
#include "commands/ports.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "services/process_service.hpp"
#include "ui/output.hpp"
#include "ui/width.hpp"

namespace velk::commands {
namespace {


}  // namespace

void run_ports_command(CommandContext, cli::PortsArgs args) {
    // Bindings are printed in the order the service returns them.
    std::vector<ports::PortBinding> bindings = process_service::list_ports();
    if (args.json) {
        nlohmann::ordered_json doc = nlohmann::ordered_json::array();
        for (const auto& b : bindings) {
            doc.push_back({{"port", b.port}, {"protocol", b.protocol}, {"pid", b.pid}, {"process_name", b.process_name}});
        }
        // The replace error handler lets a process name with invalid UTF-8 be dumped with
        // replacement characters instead of making dump throw.
        ui::print(doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
        return;
    }
    std::string out = ui::heading("ᛇ", "BINDINGS — listening ports") + "\n";
    if (bindings.empty()) {
        out += ui::note("no realm holds an open binding") + "\n\n";
        ui::print(out);
        return;
    }
    const ui::Style head = ui::bold(ui::Color::bright_yellow);
    // Port, protocol and PID are padded to 6, 10 and 8 columns; the process name comes last and
    // unpadded, so a long name does not shift the other columns.
    out += "  " + ui::paint(ui::pad_right("PORT", 6), head) + " " + ui::paint(ui::pad_right("PROTO", 10), head) + " " +
           ui::paint(ui::pad_right("PID", 8), head) + " " + ui::paint("PROCESS", head) + "\n";
    out += "  " + ui::paint(ui::repeat("·", 60), ui::dim()) + "\n";
    for (const auto& b : bindings) {
        out += "  " + ui::paint(ui::pad_right(std::to_string(b.port), 6), ui::bold(ui::Color::bright_blue)) + " " +
               ui::paint(ui::pad_right(b.protocol, 10), ui::dim()) + " " +
               ui::paint(ui::pad_right(std::to_string(b.pid), 8), ui::fg(ui::Color::magenta)) + " " +
               text::escape_controls(b.process_name) + "\n";
    }
    out += "\n" + ui::hint("free a binding with " + ui::paint("velk freeport <PORT|PID> --force", ui::fg(ui::Color::cyan)),
                           {ui::dim()}) +
           "\n\n";
    ui::print(out);
}

std::uint32_t parse_target(std::string_view text) {
    std::string_view digits = text;
    // One leading "+" is dropped, so "+8080" reads as 8080; a second "+" fails the digit check
    // below.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    // This tests the text as given, so a lone "+" passes here and fails at the empty-digits check
    // with "invalid digit found in string".
    if (text.empty()) throw Error("cannot parse integer from empty string");
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') throw Error("invalid digit found in string");
    }
    if (digits.empty()) throw Error("invalid digit found in string");
    for (char c : digits) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // The bound is checked after each digit, so the 64-bit value stays far from overflow;
        // "4294967296" gets to 429496729 and fails on its last digit.
        if (value > 0xFFFFFFFFull) throw Error("number too large to fit in target type");
    }
    return static_cast<std::uint32_t>(value);
}

void run_freeport_command(CommandContext, cli::FreeportArgs args) {
    // The usual heading with one more line above its rule.
    std::string heading = ui::heading("⚒", "FREEPORT — sever a binding, release the realm");
    // rfind finds the last newline followed by two spaces, and the new line is inserted just after
    // that newline.
    heading.insert(heading.rfind("\n  ") + 1, "  " + ui::paint("Vedudoz is wielded with care.", ui::dim()) + "\n");
    ui::println(heading);
    std::uint32_t target = parse_target(args.target);
    // Values 0 to 1024 and above 65535 are looked up as process ids: 80 is treated as process 80,
    // while 8080 is treated as a port.
    bool is_port = target >= 1025 && target <= 65535;
    const ui::Style rune = ui::fg(ui::Color::bright_yellow);
    const std::string shown = ui::paint_data(args.target, ui::bold(ui::Color::cyan));
    std::optional<process_service::ProcessInfo> found;
    if (is_port) {
        ui::println(ui::status_line("ᚱ", rune, "scrying port " + ui::paint(std::to_string(target), ui::bold(ui::Color::cyan))));
        // The range test above keeps this narrowing cast lossless.
        found = process_service::find_port_owner(static_cast<std::uint16_t>(target));
    } else {
        ui::println(ui::status_line("ᚱ", rune, "scrying PID " + ui::paint(std::to_string(target), ui::bold(ui::Color::cyan))));
        found = process_service::find_process(target);
    }
    if (!found) {
        ui::println();
        ui::println(ui::note((is_port ? "no realm holds port " : "no process answers to PID ") + shown));
        ui::println();
        return;
    }
    std::string pid = std::to_string(found->pid);
    // Without --force the command shows the process and a hint and returns with nothing ended.
    if (!args.force) {
        ui::println();
        ui::println("  " + ui::paint("⚠ Bound process detected", ui::bold(ui::Color::yellow)));
        ui::println("    " + ui::paint("PID", ui::dim()) + "  " + ui::paint(pid, ui::bold(ui::Color::magenta)));
        ui::println("    " + ui::paint("name", ui::dim()) + " " + ui::paint_data(found->name, ui::bold(ui::Color::cyan)));
        ui::println();
        ui::println(ui::hint("pass " + ui::paint("--force", ui::bold(ui::Color::bright_red)) + " to release this binding",
                             {std::nullopt, ui::GlyphGap::one}));
        ui::println();
        return;
    }
    try {
        process_service::kill(found->pid);
    } catch (const std::exception& e) {
        ui::println();
        ui::println(ui::failure(ui::paint("Durazer shattered", ui::bold(ui::Color::red)) + " — " +
                                ui::paint(text::escape_controls(e.what(), text::Newlines::keep), ui::dim())));
        ui::println();
        return;
    }
    ui::println();
    ui::println(ui::success(ui::paint("Port freed by Vedudoz", ui::bold(ui::Color::green))));
    ui::println("    " + ui::paint("PID", ui::dim()) + "  " + ui::paint(pid, ui::fg(ui::Color::magenta)));
    ui::println("    " + ui::paint("name", ui::dim()) + " " + ui::paint_data(found->name, ui::fg(ui::Color::cyan)));
    ui::println();
}

}  // namespace velk::commands
