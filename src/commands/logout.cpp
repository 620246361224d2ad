/*
 * Runs the platform logout for the Velk directory, then prints a success line and a note that
 * local snapshots stay, between blank lines.
 */
#include "commands/logout.hpp"

#include "services/platform_service.hpp"
#include "ui/output.hpp"

namespace velk::commands {

void run_logout_command(CommandContext ctx, cli::LogoutArgs) {
    platform_service::logout(ctx.velk_dir);
    ui::println();
    ui::println(ui::success("Disconnected from the Velk Platform"));
    ui::println(ui::note("local snapshots are untouched"));
    ui::println();
}

}  // namespace velk::commands
