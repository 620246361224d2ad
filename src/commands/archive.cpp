/*
 * Runs the archive command's subcommands. After a heading, std::visit routes the chosen subcommand
 * struct to create, extract, export_snapshot or import_bundle. Each of these calls archive_service
 * and prints its success line only if that call returns. Export resolves a snapshot id through
 * history and bundles that snapshot's folder. Import registers a bundle as a snapshot and prints
 * its id, tag, host and timestamp. Paths are converted for display with platform::to_utf8.
 */
#include "commands/archive.hpp"

#include <fmt/format.h>

#include "base/error.hpp"
#include "base/overloaded.hpp"
#include "base/platform.hpp"
#include "services/archive_service.hpp"
#include "services/history.hpp"
#include "ui/output.hpp"

namespace velk::commands {
namespace {

using ui::Color;

std::string shown(const std::filesystem::path& p) { return platform::to_utf8(p); }
// Every value these lines show is data: paths as given, and what a bundle says.
std::string cyan(const std::string& text) { return ui::paint_data(text, ui::fg(Color::cyan)); }
std::string highlight(const std::string& text) { return ui::paint_data(text, ui::bold(Color::bright_yellow)); }

void create(const cli::ArchiveCreateArgs& args) {
    archive_service::create_archive(args.input_dir, args.output);
    ui::println(
        ui::success(fmt::format("bundled {} → {}", cyan(shown(args.input_dir)), highlight(shown(args.output)))));
}

void extract(const cli::ArchiveExtractArgs& args) {
    archive_service::extract_archive(args.input, args.output_dir);
    ui::println(
        ui::success(fmt::format("unfurled {} → {}", cyan(shown(args.input)), highlight(shown(args.output_dir)))));
}

void export_snapshot(const std::filesystem::path& velk_dir, const cli::ArchiveExportArgs& args) {
    // history::resolve_snapshot_id turns args.snapshot into an id.
    const std::string id = history::resolve_snapshot_id(velk_dir, args.snapshot);
    const auto folder = history::snapshot_folder(velk_dir, id);
    // An id from a hand-edited index that is not one plain name has no folder
    // of ours: it must not become a path outside history/.
    std::error_code ec;
    // The || short-circuits, so an id that is not a plain component never reaches is_directory.
    // The error_code overload does not throw, and any error counts as "not a directory".
    if (!history::is_plain_component(id) || !std::filesystem::is_directory(folder, ec)) {
        throw Error(fmt::format("no archived files for snapshot {} at {}", id, shown(folder)));
    }
    archive_service::create_archive(folder, args.output);
    ui::println(ui::success(fmt::format("rune {} → {}", cyan(shown(folder)), highlight(shown(args.output)))));
}

void import_bundle(const std::filesystem::path& velk_dir, const cli::ArchiveImportArgs& args) {
    const SnapshotMetadata entry = archive_service::import_snapshot(velk_dir, args.input);
    ui::println(ui::success("rune sealed: " + highlight(entry.id)));
    // The labels are padded to eight characters so the values line up. A missing tag shows as an
    // empty value.
    auto label = [](const char* text) { return ui::paint(text, ui::dim()); };
    ui::println(fmt::format("    {}  {}", label("tag     "),
                            ui::paint_data(entry.tag.value_or(""), ui::fg(Color::bright_cyan))));
    ui::println(fmt::format("    {}  {}", label("realm   "), cyan(entry.hostname)));
    ui::println(fmt::format("    {}  {}", label("captured"), cyan(entry.timestamp)));
}

}  // namespace

// Only export and import need ctx, which they capture by reference. The closing blank line prints
// only if the subcommand returns without throwing.
void run_archive_command(CommandContext ctx, cli::ArchiveArgs args) {
    ui::println(ui::heading("ᚹ", "ARCHIVE — runes bundled for travel"));
    std::visit(Overloaded{
                   [](const cli::ArchiveCreateArgs& sub) { create(sub); },
                   [](const cli::ArchiveExtractArgs& sub) { extract(sub); },
                   [&](const cli::ArchiveExportArgs& sub) { export_snapshot(ctx.velk_dir, sub); },
                   [&](const cli::ArchiveImportArgs& sub) { import_bundle(ctx.velk_dir, sub); },
               },
               args.command);
    ui::println();
}

}  // namespace velk::commands
