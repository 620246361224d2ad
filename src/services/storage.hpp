#pragma once
// One snapshot folder: the five documents and the "velk.lock" manifest,
// written whole and read back document by document. The folder is either the
// vault root or a folder under "history"; nothing here tells them apart.

#include <filesystem>
#include <string>
#include <string_view>

#include "model/snapshot.hpp"
#include "model/vault.hpp"

namespace velk::storage {

inline constexpr std::string_view k_machine_file = "machine.json";
inline constexpr std::string_view k_env_file = "env.json";
inline constexpr std::string_view k_packages_file = "packages.json";
inline constexpr std::string_view k_vscode_file = "vscode_extensions.json";
inline constexpr std::string_view k_git_config_file = "git_config.json";
inline constexpr std::string_view k_lock_file = "velk.lock";

// Creates the folder and its parents, new ones usable by their owner only.
void ensure(const std::filesystem::path& folder);

// Writes the five documents in their fixed order, then the manifest; each
// file is replaced atomically. Returns the manifest written.
VelkLock save_snapshot(const std::filesystem::path& folder, const MachineSnapshot& machine,
                       const EnvironmentSnapshot& env, const PackageSnapshot& packages,
                       const VsCodeExtensionsSnapshot& vscode, const GitConfigSnapshot& git_config);

// Digests the documents present in the folder and writes "velk.lock".
VelkLock write_lock(const std::filesystem::path& folder, const MachineSnapshot& machine);

// SHA-256 of the file's bytes, streamed, as 64 lowercase hex digits. Only a
// regular file is read (fs::open_regular_file).
std::string sha256_file(const std::filesystem::path& path);

// Each fails with MissingSnapshot naming the bare file name when it is
// absent, and with the reader's error when it does not parse.
MachineSnapshot load_machine(const std::filesystem::path& folder);
EnvironmentSnapshot load_env(const std::filesystem::path& folder);
PackageSnapshot load_packages(const std::filesystem::path& folder);
VsCodeExtensionsSnapshot load_vscode(const std::filesystem::path& folder);
GitConfigSnapshot load_git_config(const std::filesystem::path& folder);
VelkLock load_lock(const std::filesystem::path& folder);

// MissingSnapshot(name) unless the metadata of folder/name can be read.
void require_file(const std::filesystem::path& folder, std::string_view name);

}  // namespace velk::storage
