/*
 * Uploads snapshots to a connected platform: the vault root's snapshot, or with --all every
 * history folder under a progress bar, then prints the outcome on the console.
 */
#include "commands/push.hpp"

#include <fmt/format.h>

#include <optional>

#include "base/error.hpp"
#include "ui/output.hpp"
#include "ui/progress.hpp"
#include "ui/style.hpp"

namespace velk::commands {

platform_service::HistoryUploadSummary upload_history_with_bar(const VelkConfig& config,
                                                               const std::filesystem::path& velk_dir) {
    // The bar is built only when upload_history reports the total, so the increment and finish
    // callbacks rely on that first call having come.
    std::optional<ui::ProgressBar> bar;
    platform_service::UploadProgress progress{
        [&](std::uint64_t total) { bar.emplace(ui::ProgressBar::bar(total, "  {bar:30.yellow/dim} {pos}/{len} snapshots")); },
        [&] { bar->inc(); },
        [&] { bar->finish_and_clear(); },
    };
    return platform_service::upload_history(config, velk_dir, progress);
}

std::string uploaded_line(const platform_service::HistoryUploadSummary& summary) {
    const std::string detail =
        summary.failed == 0 ? std::string()
                            : ui::paint(fmt::format(" ({} failed)", summary.failed), ui::fg(ui::Color::red));
    return ui::success(fmt::format("uploaded {}/{} snapshots{}", summary.uploaded, summary.total, detail));
}

void run_push_command(CommandContext ctx, cli::PushArgs args) {
    // Checked before the first blank line is printed, so without a connection only the error is
    // reported.
    if (!ctx.config.platform.connected()) throw Error("not connected to a platform — run `velk login` first");
    ui::println();
    if (args.all) {
        const auto summary = upload_history_with_bar(ctx.config, ctx.velk_dir);
        ui::println(summary.total == 0 ? ui::note("no local snapshots to upload") : uploaded_line(summary));
    } else {
        // An absent id is shown as an empty string in the success line.
        const auto id = platform_service::push(ctx.config, ctx.velk_dir).value_or("");
        ui::println(ui::success(fmt::format("snapshot {} pushed to the platform",
                                            ui::paint_data(id, ui::fg(ui::Color::bright_yellow)))));
    }
    ui::println();
}

}  // namespace velk::commands
