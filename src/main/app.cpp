#include "main/app.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <exception>

#include "base/diagnostics.hpp"
#include "base/error.hpp"
#include "base/platform.hpp"
#include "base/text.hpp"
#include "commands/banner.hpp"
#include "commands/context.hpp"
#include "integrations/package_managers.hpp"
#include "main/command_table.hpp"
#include "services/config_service.hpp"
#include "ui/output.hpp"
#include "utils/fs.hpp"
#include "utils/log.hpp"

namespace velk::app {
namespace {

constexpr const char* k_workspace_folders[] = {"snapshots", "logs", "cache", "temp", "plugins"};

std::filesystem::path resolve_velk_dir(const Cli& cli) {
    if (cli.velk_dir) return *cli.velk_dir;
    return fs::home_dir() / ".velk";
}

// Reads config.yaml, or on a first run lays out the velk directory and writes
// the defaults.
VelkConfig load_settings(const std::filesystem::path& velk_dir) {
    const auto path = config_service::config_path(velk_dir);
    if (fs::exists(path)) return config_service::load(velk_dir);
    with_context(fmt::format("failed to initialize Velk workspace at {}", fs::display(velk_dir)), [&] {
        fs::ensure_private_dir(velk_dir);
        for (const char* folder : k_workspace_folders) fs::ensure_private_dir(velk_dir / folder);
        if (!fs::exists(path)) config_service::save(velk_dir, VelkConfig::defaults());
    });
    return VelkConfig::defaults();
}

// The exit status of a run that returned no error.
int run(const std::vector<std::string>& args) {
    log::init();
    log::set_writer([](std::string_view line) { ui::print(line); });
    auto outcome = parse(args, [](const std::string& name) { return platform::get_env(name); });
    if (auto* exit = std::get_if<cli::ParseExit>(&outcome)) {
        ui::print(exit->out);
        // A parse error quotes the arguments, which a script may have filled with data.
        ui::print(text::escape_controls(exit->err, text::Newlines::keep), ui::Target::err);
        return exit->status;
    }
    auto& cli = std::get<Cli>(outcome);
    const auto velk_dir = resolve_velk_dir(cli);
    CommandContext ctx{load_settings(velk_dir), velk_dir};
    if (!cli.command) {
        commands::print_banner(ctx);
        return 0;
    }
    dispatch(std::move(ctx), std::move(*cli.command));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::init_console();
    diagnostics::set_sink(ui::write_diagnostic);
    package_managers::register_program_fallbacks();
    int status = 1;
    try {
        status = run(platform::command_line(argc, argv));
        ui::check_output();
    } catch (const std::exception& e) {
        std::fflush(stdout);
        // Messages quote ids, tags and what tools wrote; the report's layout
        // indents their line breaks, every other control is shown escaped.
        ui::print(text::escape_controls(format_error_report(e), text::Newlines::keep) + "\n", ui::Target::err);
        return 1;
    }
    std::fflush(stdout);
    return status;
}

}  // namespace velk::app
