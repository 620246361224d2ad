#pragma once
#include <filesystem>

#include "model/config.hpp"

namespace velk {

// What every command handler receives from start-up: the settings as read
// once, and the velk directory (also the vault root).
struct CommandContext {
    VelkConfig config;
    std::filesystem::path velk_dir;
};

}  // namespace velk
