/*
 * Routes a parsed command to its handler. dispatch visits the Commands variant and moves the
 * context and arguments into the matching commands:: function. `asgard` is rewritten into
 * `activate` with the target fixed to "asgard". Activate, and every alternative without a case of
 * its own, ends in not_available, which throws an Error naming the command through its variant
 * index.
 */
#include "main/dispatch.hpp"

#include <fmt/format.h>

#include "commands/archive.hpp"
#include "commands/diff.hpp"
#include "commands/export.hpp"
#include "commands/history.hpp"
#include "commands/snapshot.hpp"
#include "model/error.hpp"
#include "utils/overloaded.hpp"

namespace velk::app {
namespace {

// Looks the command's display name up by its position in the cli::Commands variant, so each
// alternative gets its own message.
[[noreturn]] void not_available(size_t index) {
    throw Error(fmt::format("`velk {}` is not available in this build yet", cli::command_name(index)));
}

// The activate handler comes with the profile store; until then every way to it fails alike.
void run_activate(CommandContext, cli::ActivateArgs) { not_available(cli::Commands(cli::ActivateArgs{}).index()); }

}  // namespace

cli::ActivateArgs asgard_as_activate(const cli::AsgardArgs& args) {
    return cli::ActivateArgs{"asgard", args.non_interactive, args.json};
}

void dispatch(CommandContext ctx, cli::Commands command) {
    // Read before the visit because the variant is moved into std::visit, and the generic case
    // still needs the index to name the command.
    const size_t index = command.index();
    std::visit(Overloaded{
                   [&](cli::SnapshotArgs args) { commands::run_snapshot_command(std::move(ctx), std::move(args)); },
                   [&](cli::DiffArgs args) { commands::run_diff_command(std::move(ctx), std::move(args)); },
                   [&](cli::ExportArgs args) { commands::run_export_command(std::move(ctx), std::move(args)); },
                   [&](cli::HistoryArgs args) { commands::run_history_command(std::move(ctx), std::move(args)); },
                   [&](cli::ArchiveArgs args) { commands::run_archive_command(std::move(ctx), std::move(args)); },
                   [&](cli::ActivateArgs args) { run_activate(std::move(ctx), std::move(args)); },
                   [&](cli::AsgardArgs args) { run_activate(std::move(ctx), asgard_as_activate(args)); },
                   [&](auto&&) { not_available(index); },
               },
               std::move(command));
}

}  // namespace velk::app
