/*
 * Unbinds the active profile and reports which one was bound, or that none was. The closing note
 * warns that environment values already given to started processes stay with those processes.
 */
#include <fmt/format.h>

#include "asgard/asgard_service.hpp"
#include "commands/profile.hpp"
#include "ui/output.hpp"

namespace velk::commands {

using ui::Color;

void run_deactivate_command(CommandContext ctx, cli::DeactivateArgs) {
    ui::println();
    // An empty result means no profile was bound.
    const auto was = asgard::deactivate_profile(ctx.velk_dir);
    if (was) {
        ui::println(ui::success(
            fmt::format("realm {} unbound", ui::paint_data(*was, ui::bold(Color::bright_yellow)))));
    } else {
        ui::println(ui::status_line("○", ui::dim(), "no realm bound"));
    }
    ui::println(ui::note("env was applied per-process; spawned warriors still hold their copy until they fall"));
    ui::println();
}

}  // namespace velk::commands
