/*
 * Dispatches each `velk plugin` subcommand to a helper that calls the plugin store on the
 * "plugins" folder inside the Velk directory and then prints the outcome. Listing gives either a
 * JSON array of the store's records or a table with an empty-state hint. Running a plugin shows
 * its captured standard output and standard error only after it ends, and only then turns a
 * non-zero exit code into an Error, so its messages are seen even when the command fails.
 */
#include "commands/plugin.hpp"

#include <fmt/format.h>

#include "base/error.hpp"
#include "base/overloaded.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "services/plugin_store.hpp"
#include "ui/output.hpp"
#include "ui/table.hpp"
#include "utils/fs.hpp"
#include "utils/json_text.hpp"

namespace velk::commands {
namespace {

namespace stdfs = std::filesystem;
using ui::Color;

// Plugin names go through paint_data in bold bright yellow, as every success line here shows them.
std::string yellow(std::string_view name) { return ui::paint_data(name, ui::bold(Color::bright_yellow)); }

void install(const stdfs::path& plugins, const cli::PluginInstallArgs& args) {
    const plugins::Installed installed = plugins::install_plugin(plugins, args.source);
    ui::println();
    ui::println(ui::success(fmt::format("plugin {} v{} installed", yellow(installed.record.manifest.name),
                                        ui::paint_data(installed.record.manifest.version, ui::fg(Color::cyan)))));
    ui::println(fmt::format("    {}  {}", ui::paint("location", ui::dim()),
                            ui::paint_data(fs::display(installed.folder), ui::fg(Color::cyan))));
    ui::println();
}

void list(const stdfs::path& plugins, const cli::PluginListArgs& args) {
    const std::vector<InstalledPlugin> records = plugins::list_plugins(plugins);
    // The JSON path prints the array even when there are no records; the empty-state note below
    // belongs only to the table view.
    if (args.json) {
        std::string text;
        json::Writer writer(text);
        writer.begin_array();
        for (const auto& record : records) record.serialize(writer);
        writer.end_array();
        ui::print(text + "\n");
        return;
    }
    ui::println(ui::heading("ᛚ", "PLUGINS — runes bound to Velk"));
    if (records.empty()) {
        ui::println(ui::note(fmt::format("no plugins bound — use {} to install one",
                                         ui::paint("velk plugin install <dir>", ui::bold(Color::cyan)))));
        ui::println();
        return;
    }
    ui::Table table = ui::new_table({"Name", "Version", "Author", "Status", "Description"});
    for (const auto& record : records) {
        const PluginManifest& m = record.manifest;
        // Every manifest text is passed through escape_controls before it reaches the table.
        table.add_row({text::escape_controls(m.name), text::escape_controls(m.version), text::escape_controls(m.author),
                       record.enabled ? ui::Cell("✓ ready", ui::fg(Color::green)) : ui::Cell("· dormant", ui::dim()),
                       text::escape_controls(m.description)});
    }
    ui::println(table.to_string());
    ui::println();
}

// The plugin's own output, shown whole once it has ended, each stream closed
// with a line end.
void show_output(const std::string& bytes, ui::Target target) {
    // Empty output prints nothing, not even a line end.
    if (bytes.empty()) return;
    std::string text = utf8::decode_lossy(bytes);
    // A stream without a trailing newline gets one, so "done" prints as "done\n" and the next
    // output starts on a fresh line.
    if (text.back() != '\n') text += '\n';
    ui::print(text, target);
}

void run(const stdfs::path& plugins, const cli::PluginRunArgs& args) {
    const plugins::PluginRun run = plugins::run_plugin(plugins, args.name, args.args);
    show_output(run.output.out, ui::Target::out);
    show_output(run.output.err, ui::Target::err);
    // Both streams are already printed here, so a failing plugin's own messages come before this
    // error.
    if (run.output.code != 0) {
        throw Error(fmt::format("plugin '{}' exited with code {}", args.name, run.output.code));
    }
}

void set_enabled(const stdfs::path& plugins, const cli::PluginNameArgs& args, bool enabled) {
    plugins::set_plugin_enabled(plugins, args.name, enabled);
    const std::string state = enabled ? ui::paint("awakened", ui::fg(Color::green)) : ui::paint("set dormant", ui::dim());
    ui::println(ui::success(fmt::format("plugin {} {}", yellow(args.name), state)));
}

void remove(const stdfs::path& plugins, const cli::PluginNameArgs& args) {
    plugins::remove_plugin(plugins, args.name);
    ui::println(ui::success(fmt::format("plugin {} removed", yellow(args.name))));
}

}  // namespace

void run_plugin_command(CommandContext ctx, cli::PluginArgs args) {
    // All six subcommands work under this one folder.
    const stdfs::path plugins = ctx.velk_dir / "plugins";
    std::visit(Overloaded{
                   [&](const cli::PluginInstallArgs& sub) { install(plugins, sub); },
                   [&](const cli::PluginListArgs& sub) { list(plugins, sub); },
                   [&](const cli::PluginRunArgs& sub) { run(plugins, sub); },
                   [&](const cli::PluginEnable& sub) { set_enabled(plugins, sub.args, true); },
                   [&](const cli::PluginDisable& sub) { set_enabled(plugins, sub.args, false); },
                   [&](const cli::PluginRemove& sub) { remove(plugins, sub.args); },
               },
               args.command);
}

}  // namespace velk::commands
