/*
 * Prints the findings from doctor_service::diagnose as JSON or as a coloured table. It then counts
 * the findings that are not informational to choose the closing line. print_doctor_report takes
 * the findings as an argument, so any list can be rendered with it.
 */
#include "commands/doctor.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/text.hpp"
#include "ui/output.hpp"
#include "ui/style.hpp"
#include "ui/table.hpp"

namespace velk::commands {
namespace {

// Error, and any value outside the three named cases, falls through to a red "wound".
ui::Cell severity_cell(Severity severity) {
    switch (severity) {
        case Severity::info: return {"info", ui::fg(ui::Color::blue)};
        case Severity::warning: return {"warn", ui::fg(ui::Color::yellow)};
        case Severity::error: break;
    }
    return {"wound", ui::fg(ui::Color::red)};
}

}  // namespace

void print_doctor_report(const std::vector<doctor_service::Finding>& findings, bool json) {
    if (json) {
        ui::print(doctor_service::findings_json(findings) + "\n");
        return;
    }
    ui::println(ui::heading("ᛟ", "DOCTOR — Eir tends the realm"));
    if (findings.empty()) {
        ui::println(ui::success("the realm is whole — no wounds found"));
        ui::println();
        return;
    }
    auto table = ui::new_table({"Severity", "Code", "Message", "Suggestion"});
    for (const auto& f : findings) {
        // A finding without a suggestion shows a dash.
        table.add_row({severity_cell(f.severity), text::escape_controls(f.code), text::escape_controls(f.message),
                       f.suggestion ? text::escape_controls(*f.suggestion) : std::string("—")});
    }
    ui::println(table.to_string());
    ui::println();
    // Warnings and errors both count as wounds; a report with only info findings ends with the
    // "sound" note.
    const auto wounds = std::count_if(findings.begin(), findings.end(),
                                      [](const auto& f) { return f.severity != Severity::info; });
    if (wounds > 0) {
        const std::string count = ui::paint(std::to_string(wounds), ui::bold(ui::Color::bright_yellow));
        ui::println(ui::status_line("!", ui::bold(ui::Color::yellow), count + " wound(s) need tending"));
    } else {
        ui::println(ui::note("only informational notes — realm is sound"));
    }
    ui::println();
}

void run_doctor_command(CommandContext, cli::DoctorArgs args) {
    print_doctor_report(doctor_service::diagnose(), args.json);
}

}  // namespace velk::commands
