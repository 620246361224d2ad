/*
 * Runs the self-update command and prints its result. update_flow prints the heading, calls
 * update_service::self_update with the check flag and the API base, and passes the returned
 * outcome to print_update_outcome. That function visits the outcome variant and prints one or two
 * lines for each of its three cases: up to date, available or staged. run_update_command ignores
 * its context and uses the default GitHub API base.
 */
#include "commands/update.hpp"

#include <fmt/format.h>

#include "ui/output.hpp"
#include "ui/style.hpp"
#include "base/overloaded.hpp"

namespace velk::commands {

void print_update_outcome(const update_service::UpdateOutcome& outcome) {
    using ui::Color;
    // Small painters shared by the branches below: dim for the old version, bright yellow for the
    // new, and an indented blue arrow for a follow-up hint.
    const auto dim = [](std::string_view text) { return ui::paint_data(text, ui::Style().with_dim()); };
    const auto bright = [](std::string_view text) { return ui::paint_data(text, ui::bold(Color::bright_yellow)); };
    const auto arrow = [](std::string_view text) {
        return fmt::format("    {}  {}", ui::paint("→", ui::fg(Color::bright_blue)), text);
    };
    // std::visit with Overloaded needs a handler for every alternative, so a new outcome kind will
    // not compile until it gets a branch here.
    std::visit(Overloaded{
                   [&](const update_service::UpToDate& o) {
                       ui::println(ui::success(fmt::format("Vedudoz is whole — Velk runs {}", bright(o.current))));
                       // The tag line appears only when the strings differ; for example, tag
                       // "v2.0.0" against current "2.0.0" prints it, because no normalising is
                       // done.
                       if (o.tag != o.current) {
                           ui::println(fmt::format("    {}  latest release tag: {}",
                                                   ui::paint("·", ui::Style().with_dim()),
                                                   ui::paint_data(o.tag, ui::fg(Color::cyan))));
                       }
                   },
                   [&](const update_service::Available& o) {
                       ui::println(ui::status_line("!", ui::bold(Color::yellow),
                                                   fmt::format("new rune available: {} → {}", dim(o.current),
                                                               bright(o.release))));
                       ui::println(arrow(fmt::format("run {} to renew the hammer",
                                                     ui::paint("velk update", ui::bold(Color::cyan)))));
                   },
                   [&](const update_service::Staged& o) {
                       ui::println(ui::success(
                           fmt::format("rune staged: {} → {}", dim(o.current), bright(o.release))));
                       ui::println(arrow("restart your terminal to wield the renewed hammer"));
                   },
               },
               outcome);
}

void update_flow(const cli::UpdateArgs& args, std::string_view github_api) {
    ui::println(ui::heading("ᛗ", "UPDATE — renew Vedudoz", ui::Rule::light54));
    print_update_outcome(update_service::self_update(args.check, github_api));
    ui::println();
}

// The context is unused, and github_api takes its default, k_api_base.
void run_update_command(CommandContext, cli::UpdateArgs args) { update_flow(args); }

}  // namespace velk::commands
