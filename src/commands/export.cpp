/*
 * Runs the script export for the velk directory, passing --force through, then reports the folder.
 * An export error propagates before anything is printed.
 */
#include "commands/export.hpp"

#include <fmt/format.h>

#include "base/platform.hpp"
#include "services/export_service.hpp"
#include "ui/output.hpp"
#include "ui/style.hpp"

namespace velk::commands {

void run_export_command(CommandContext ctx, cli::ExportArgs args) {
    export_service::export_scripts(ctx.velk_dir, args.force);
    ui::println();
    const std::string folder = ui::paint_data(platform::to_utf8(ctx.velk_dir), ui::bold(ui::Color::bright_yellow));
    ui::println(ui::success(fmt::format("scripts carved into {}", folder)));
    ui::println();
}

}  // namespace velk::commands
