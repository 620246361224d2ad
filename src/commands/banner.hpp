#pragma once
#include <optional>
#include <string>

#include "commands/context.hpp"

namespace velk::commands {

struct BannerFacts {
    std::optional<std::string> bound_realm;
    bool platform_connected = false;
    bool upload_on_snapshot = false;
};

// What the banner shows of this machine: the bound realm from the profile
// store's state (none when it cannot be read) and the platform settings.
BannerFacts banner_facts(const CommandContext& ctx);

std::string render_banner(const BannerFacts& facts, bool color);

// The front page shown when velk runs without a command. Never fails.
void print_banner(const CommandContext& ctx);

}  // namespace velk::commands
