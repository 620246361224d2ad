#pragma once
// A vault root holding every document, for the overview's tests.
#include <filesystem>

#include "model/snapshot.hpp"
#include "services/storage.hpp"
#include "utils/time.hpp"
#include "utils/uuid.hpp"

namespace velk::commands {

// A vault with every document: three package managers of which two are lit,
// 25 developer tools, packages, extensions and git entries.
inline void fill_vault(const std::filesystem::path& dir) {
    MachineSnapshot m;
    m.snapshot_id = uuid::parse("0b9c7a52-4e1f-4d2b-9a3c-5f6e7d8c9b0a");
    m.captured_at = time::parse_rfc3339("2026-03-14T09:26:53Z");
    m.hostname = "FORGE-01";
    m.username = "astrid";
    m.os_name = "Windows 11 Pro";
    m.os_version = "23H2";
    m.cpu_brand = "AMD Ryzen 7 7840U";
    m.cpu_count = 16;
    m.total_memory_bytes = 34359738368;  // 32 GiB
    m.package_managers = {{"winget", true, std::nullopt, "1.7.10861"},
                          {"scoop", true, std::nullopt, std::nullopt},
                          {"choco", false, std::nullopt, std::nullopt}};
    for (int i = 1; i <= 25; ++i) m.developer_tools.push_back({"tool" + std::to_string(i), "t.exe", std::nullopt, i == 2 ? std::nullopt : std::optional<std::string>("1." + std::to_string(i)), std::nullopt});
    PackageSnapshot packages{{{"Git.Git", "Git", "2.43.0", PackageManagerKind::winget, std::nullopt},
                              {"7zip", "7zip", "23.01", PackageManagerKind::scoop, std::nullopt}}};
    VsCodeExtensionsSnapshot vscode;
    vscode.extensions = {{"eamodio.gitlens", "15.5.1"}};
    GitConfigSnapshot git;
    git.entries = {{"user.name", "Astrid", std::nullopt}, {"core.autocrlf", "true", std::nullopt}, {"pull.rebase", "", std::nullopt}};
    storage::save_snapshot(dir, m, EnvironmentSnapshot{}, packages, vscode, git);
}

}  // namespace velk::commands
