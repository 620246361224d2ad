#pragma once
// `velk ps`: the full-screen process dashboard. The state, the keys and the
// frame are pure so that they are tested without a terminal.

#include <cstdint>
#include <string>
#include <vector>

#include "cli/args.hpp"
#include "commands/context.hpp"
#include "services/process_service.hpp"
#include "ui/keys.hpp"
#include "ui/screen.hpp"

namespace velk::commands {

enum class ProcessSort { Pid, Name, Memory, Cpu };

struct ProcessDashboard {
    std::vector<process_service::ProcessInfo> processes;  // in display order
    std::size_t selected = 0;
    std::size_t total = 0;
    bool natural_order = true;
    ProcessSort sort = ProcessSort::Memory;
    // Rows the last frame showed; the table does not scroll, so a selection
    // below them is not on screen.
    std::size_t visible_rows = 0;
};

// Six cells of block elements for a fraction (clamped to 0..1, NaN as 0).
std::string gauge_text(double fraction);

// Takes a fresh table: sorted stably by the sort column in its natural order,
// reversed when natural_order is off, the selection kept on the list.
void refresh_dashboard(ProcessDashboard& dash, std::vector<process_service::ProcessInfo> processes);

enum class PsAction { none, kill, leave };
// What a key does to the dashboard; `kill` asks to end the selected process,
// which is only given when that row is on screen.
PsAction handle_ps_key(ProcessDashboard& dash, const ui::KeyEvent& event);

// Draws one frame over the whole buffer; returns the number of process rows drawn.
std::size_t draw_ps(ui::tui::Buffer& buf, const ProcessDashboard& dash);

void run_ps_command(CommandContext ctx, cli::PsArgs args);

}  // namespace velk::commands
