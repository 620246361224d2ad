#pragma once
// config.yaml in the velk directory: its path, reading (absent = defaults)
// and whole-file writing.

#include <filesystem>

#include "model/config.hpp"

namespace velk::config_service {

std::filesystem::path config_path(const std::filesystem::path& velk_dir);

// The defaults when no file exists (nothing is written); a read failure
// carries "failed to read {}", a parse failure is the reader's error.
VelkConfig load(const std::filesystem::path& velk_dir);

// Replaces config.yaml whole (atomically), creating the folder when needed.
void save(const std::filesystem::path& velk_dir, const VelkConfig& config);

// Writes the defaults unless a file exists and `force` is off; returns the path.
std::filesystem::path ensure_default(const std::filesystem::path& velk_dir, bool force);

}  // namespace velk::config_service
