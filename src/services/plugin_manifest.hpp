#pragma once
// Reading a plugin's manifest, plugin.toml, from its folder.

#include <filesystem>

#include "model/plugin.hpp"

namespace velk::plugins {

// The folder joined with "plugin.toml"; touches nothing.
std::filesystem::path plugin_manifest_path(const std::filesystem::path& plugin_folder);

// Reads and parses the folder's plugin.toml. Fails under "reading manifest
// at {}" when the file cannot be read or is not UTF-8, and under "parsing
// manifest at {}" over the TOML reader's message otherwise.
PluginManifest load_plugin_manifest(const std::filesystem::path& plugin_folder);

}  // namespace velk::plugins
