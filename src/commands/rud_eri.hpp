#pragma once
// `velk rud-eri`: the read-only overview of the vault, full-screen on a
// terminal and a plain report otherwise. Gathering, keys and the frame are
// pure so that they are tested without a terminal.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/args.hpp"
#include "commands/context.hpp"
#include "model/snapshot.hpp"
#include "ui/keys.hpp"
#include "ui/screen.hpp"

namespace velk::commands {

enum class ObserverLevel { Good, Warn, Bad };

struct ObserverRow {
    ObserverLevel level;
    std::string value;
    std::string label;
    friend bool operator==(const ObserverRow&, const ObserverRow&) = default;
};

struct AllEyeState {
    std::string vault;
    std::string branch;
    std::vector<ObserverRow> observers;
    std::optional<std::string> repository_url;
    std::optional<MachineSnapshot> machine;
    std::optional<PackageSnapshot> packages;
    std::optional<VsCodeExtensionsSnapshot> vscode;
    std::optional<GitConfigSnapshot> git;
};

// Whether the credential store holds the token under a key.
using TokenCheck = std::function<bool(const std::string& key)>;

// The four documents of the vault root (each one that fails to load left
// out, silently) and the observer rows. Without a token check there is no
// credential store to ask, and no "Rune of authority" row.
AllEyeState gather_all_eye(const CommandContext& ctx, const TokenCheck& token_sealed);

// One frame; `tick` counts loop passes and drives the animation.
void draw_all_eye(ui::tui::Buffer& buf, const AllEyeState& state, std::uint64_t tick, bool help);

enum class AllEyeAction { none, leave };
// F1 or "?" toggles the help, "q" or Esc leaves, any other press closes the help.
AllEyeAction handle_all_eye_key(bool& help, const ui::KeyEvent& event);

// The plain report for output that is not a terminal.
std::string all_eye_report(const AllEyeState& state);

void run_all_eye_command(CommandContext ctx, cli::AllEyeArgs args);

}  // namespace velk::commands
